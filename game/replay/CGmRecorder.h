// Records the games the stage plays. It stands in front of the stage as the play state's
// handler, writing down each clock reading the play state makes, and takes the stage's calls
// into the play state with the samples the music had computed at each. Beside it a copy of the music's beat
// generator runs in step with the engine, so each record starts from the generator's state;
// a beat the copy does not give where the engine gave it (the music was loaded again, say)
// ends the recording, and that game's score goes unverified.
#pragma once

#include <cstdint>
#include <vector>

#include "CGmBeatSchedule.h"
#include "CGmPlay.h"
#include "CGmRecord.h"

class CGmRecorder : public CGmPlay::CHandler {
public:
    explicit CGmRecorder(CGmPlay::CHandler& inner_) : inner(inner_) {}

    // CGmPlay::CHandler
    double FrameTime() override { return inner.FrameTime(); }
    double ClockTime() override;
    void PlayEffect(int effect) override { inner.PlayEffect(effect); }
    void OnGameEnd(bool submit) override { inner.OnGameEnd(submit); }

    // Every call below gives the samples the music has computed since it was loaded.
    // The music was loaded (again).
    void MusicPrepared();
    // A game starts, before the play state's NewGame: `rng` is its game stream. The music's
    // restart queued with it must be the next thing the music computes.
    void Begin(int rng, uint64_t samples);
    void Frame(double frameTime);
    // The restart pulse goes into the music with the sample about to be computed.
    void Restart(uint64_t samples);
    // A beat, before the play state's Step.
    void Beat(uint64_t samples, int direction);
    void Update();
    // The game was submitted: its record, or nothing when recording stopped on the way.
    std::vector<uint8_t> Finish(int score, uint64_t samples);
    // The game was left for the menu.
    void Abandon() { recording = false; }

    bool Recording() const { return recording && writer.Ok(); }

private:
    // Runs the copy of the beat generator up to `samples`; a beat on the way is one the stage
    // did not record.
    void RunMusic(uint64_t samples);

    CGmPlay::CHandler& inner;
    CGmRecordWriter writer;
    CGmBeatSchedule music;
    uint64_t base = 0;  // the music's samples at the game's first restart
    bool recording = false;
    bool restarted = false;  // the game's first restart has come
};
