// The system's MIDI layer as RtMidi reaches it.
#pragma once

#include <RtMidi.h>

extern const RtMidi::Api kMidiSystemApi;

// False where RtMidi would print before it throws (no sequencer device): look first.
bool MidiSystemPresent();
