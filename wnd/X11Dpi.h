// The desktop's chosen DPI, from the X resource Xft.dpi that scaling settings write. SDL reads
// only the monitor's physical size, which says nothing about the user's choice.
#pragma once

// 0 when there is no X display or no such resource.
double QueryX11Dpi();
