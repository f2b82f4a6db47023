#pragma once

#include "CMidiOutDevice.h"
#include "core/COp.h"

// A MIDI output port for COpMidiOut to send through. Its single output is never written.
class COpMidiDevOut : public COp {
public:
    enum {
        OUT_NONE,
        OUT_COUNT
    };

    COpMidiDevOut();
    COp* Clone() const override;
    void Update() override;
    void Proc() override;

    // Settings
    uint32_t deviceIndex = 0;

    CMidiOutDevice midiOut;
};
