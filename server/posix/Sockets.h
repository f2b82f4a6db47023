#pragma once

// The socket headers of a POSIX system, for the service's shared address code.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {
constexpr int kShutBoth = SHUT_RDWR;
}
