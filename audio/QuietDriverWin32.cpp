#include "QuietDriver.h"

// Windows' audio drivers report through SDL alone.
void QuietAudioDriver() {}
