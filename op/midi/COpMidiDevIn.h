#pragma once

#include "CMidiInDevice.h"
#include "core/COp.h"

// A MIDI input port as a source for the MIDI readers. Its single output is never written.
class COpMidiDevIn : public COp {
public:
    enum {
        OUT_NONE,
        OUT_COUNT
    };

    COpMidiDevIn();
    ~COpMidiDevIn() override;
    COp* Clone() const override;
    void Update() override;
    void Proc() override;

    // Settings
    uint32_t deviceIndex = 0;

    CMidiInDevice midiIn;
};
