// The sound bank: the ten effects rendered into memory, the live music graph, and the mix that
// feeds the audio output once per frame. The stage owns one and is its handler.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "CAudioOut.h"

// One rendered effect.
struct CSound {
    uint32_t frameCount = 0;
    std::vector<double> left, right;
    uint32_t position = 0;
    bool playing = false;
};

class CSoundBank {
public:
    static constexpr int kEffects = 10;

    // What the mix needs from the game, asked on the main thread inside StreamAudio.
    class CHandler {
    public:
        virtual ~CHandler() = default;
        // The stage is in state Play: the music runs and its beats reach the game.
        virtual bool MusicRuns() = 0;
        // One beat of the game (the play state's Step with the current direction); true
        // plays effect 0.
        virtual bool OnBeat() = 0;
        // The game random stream's state, sent to the music as its seed before the first sample.
        virtual int RandomState() = 0;
    };

    CSoundBank();
    ~CSoundBank();

    bool Open();   // the output device (stage constructor)
    void Start();  // start playing (stage OnInit, once the window exists)
    void Close();

    void LoadSounds();
    void ReleaseSounds();
    void PlayEffect(int k);  // a missing or out-of-range effect is ignored
    void StopAllEffects();
    void StreamAudio(CHandler& handler);

    CAudioOut audio;
    std::array<std::unique_ptr<CSound>, kEffects> effects;
    double masterGain = 1.0;
    bool musicTrigger[2] = {false, false};  // [1]: the new game's restart pulse
    uint32_t streamedFrames = 0;
};
