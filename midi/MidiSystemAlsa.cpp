#include <unistd.h>

#include "MidiSystem.h"

const RtMidi::Api kMidiSystemApi = RtMidi::LINUX_ALSA;

bool MidiSystemPresent()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}
