#pragma once

#include "CMidiFilePlayer.h"
#include "core/COp.h"

// Plays a Standard MIDI File into its player, a CMidiIn the MIDI readers take as their source.
// The file name (at most 16 bytes) is carried in the settings and opened relative to the
// current directory, at every Update().
class COpMidiFileIn : public COp {
public:
    enum {
        IN_TEMPO,
        IN_COUNT
    };
    enum {
        OUT_NONE,
        OUT_TRACKS,
        OUT_DIVISION,
        OUT_LENGTH,
        OUT_FILE_BPM,
        OUT_POSITION,
        OUT_LOOP,
        OUT_COUNT
    };
    enum : uint32_t {
        MAX_NAME = 16
    };

    COpMidiFileIn();
    ~COpMidiFileIn() override;
    COp* Clone() const override;
    void Update() override;
    void Reset() override;
    void Proc() override;

    // Settings
    uint32_t nameLength = 0;
    uint32_t nameWord[4] = {};

    CMidiFilePlayer player;

private:
    bool Name(char (&name)[MAX_NAME + 1]) const;
    void ReportFile();
};
