#include <alsa/asoundlib.h>

#include "QuietDriver.h"

namespace {

// ALSA prints eight lines before SDL gives up. SDL loads the same library, so the handler holds
// for it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAudioDriver()
{
    snd_lib_error_set_handler(QuietAlsa);
}
