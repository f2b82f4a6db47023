// The main of a test program that needs a display: a private Xvfb of its own.
#include "XvfbDisplay.h"

XVFB_TEST_MAIN()
