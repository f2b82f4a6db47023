#include <unistd.h>

#include "MidiSystem.h"

const RtMidi::Api kMidiSystemApi = RtMidi::LINUX_ALSA;

namespace {

bool SequencerPresent()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

}  // namespace

bool MidiInputPresent()
{
    return SequencerPresent();
}

bool MidiOutputPresent()
{
    return SequencerPresent();
}
