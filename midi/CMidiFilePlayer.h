// Plays a CMidiFile into its own CMidiIn, one sample of song time per AdvanceSample(): the
// events due at a tick boundary go through ProcessMessage as a port would deliver them.
#pragma once

#include <cstdint>

#include "CMidiFile.h"
#include "CMidiIn.h"

class CMidiFilePlayer : public CMidiIn {
public:
    void Rewind();
    void UpdateTiming();
    void AdvanceSample();

    uint32_t sampleRate = 0;
    double bpm = 120;  // 0 means 120
    uint32_t tickPos = 0;
    uint32_t samplesLeft = 0;
    double carry = 0;
    double samplesPerBeat = 0;
    uint32_t samplesPerTickInt = 0;
    double samplesPerTickFrac = 0;
    CMidiFile file;

private:
    void ServeTrack(CMidiTrack& track);
};
