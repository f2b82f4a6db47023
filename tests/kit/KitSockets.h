#pragma once

// The test kit's sockets and temporary folders, for this platform.
#ifdef _WIN32
#include "KitWin32.h"
#else
#include "KitPosix.h"
#endif
