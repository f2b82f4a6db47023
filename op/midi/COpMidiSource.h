// The CMidiIn a MIDI reader takes from the operator at its slot 0: sourceKind 0 names a
// COpMidiDevIn, 1 a COpMidiFileIn. Any other kind, or an operator of another class than the
// kind names, gives none and the reader is invalid.
#pragma once

#include <cstdint>

#include "midi/COpMidiDevIn.h"
#include "midi/COpMidiFileIn.h"

inline CMidiIn* MidiSourceOf(COp* op, int32_t sourceKind)
{
    if (sourceKind == 0)
        if (auto* device = dynamic_cast<COpMidiDevIn*>(op))
            return &device->midiIn;
    if (sourceKind == 1)
        if (auto* file = dynamic_cast<COpMidiFileIn*>(op))
            return &file->player;
    return nullptr;
}
