// The system's MIDI layer as RtMidi reaches it.
#pragma once

#include <RtMidi.h>

extern const RtMidi::Api kMidiSystemApi;

// False where RtMidi would print before it throws or lists nothing (no sequencer device, no
// port of that direction): look first.
bool MidiInputPresent();
bool MidiOutputPresent();
