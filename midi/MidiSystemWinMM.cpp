#include <windows.h>

#include "MidiSystem.h"

const RtMidi::Api kMidiSystemApi = RtMidi::WINDOWS_MM;

// RtMidi's multimedia backend warns on stderr when a direction has no device.
bool MidiInputPresent()
{
    return midiInGetNumDevs() > 0;
}

bool MidiOutputPresent()
{
    return midiOutGetNumDevs() > 0;
}
