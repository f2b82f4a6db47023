#pragma once

// The socket headers of Windows, for the service's shared address code.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {
constexpr int kShutBoth = SD_BOTH;
}
