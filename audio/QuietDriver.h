// Without a sound card the system's audio library may print lines of its own before SDL gives
// up; the one line "sound is off" says it for us. Before SDL's audio starts.
#pragma once

void QuietAudioDriver();
