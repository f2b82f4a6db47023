#include "MidiSystem.h"

const RtMidi::Api kMidiSystemApi = RtMidi::WINDOWS_MM;

// The multimedia API is always there; without devices it lists no port.
bool MidiSystemPresent()
{
    return true;
}
