// The stage tests draw into a real GL context: they need an X display.
#include "XvfbDisplay.h"

XVFB_TEST_MAIN()
