#pragma once

// The test kit's sockets, temporary folders and child processes, for this platform.
#ifdef _WIN32
#include "KitWin32.h"
#else
#include "KitPosix.h"
#endif
