// A game played on the play state the way the stage plays it, written to a record as it goes:
// frames at a steady rate, the audio streamed a block at a time ahead of the frames, each beat
// at the sample the music's beat generator gives, the restart after a game over with a score
// of 0 at the first sample of the next block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CGmBeatSchedule.h"
#include "CGmPlay.h"
#include "CGmRecord.h"

namespace test {

struct RecordedGame {
    std::vector<uint8_t> record;
    int score = 0;
    int loopsScored = 0;
    int restarts = 0;  // games over with a score of 0 inside the record
    uint64_t beats = 0;
    uint64_t frames = 0;
    double seconds = 0.0;
    bool ended = false;
};

// Chooses the direction of each beat from the play state.
using Steering = std::function<int(const CGmPlay&, uint64_t beat)>;

// Steering from a script of 'L' and 'R', one letter per beat, over and over.
inline Steering Script(std::string steer)
{
    return [steer](const CGmPlay&, uint64_t beat) {
        return steer[beat % steer.size()] == 'L' ? CGmPlay::DIR_SW : CGmPlay::DIR_SE;
    };
}

class RecordingHandler : public CGmPlay::CHandler {
public:
    explicit RecordingHandler(CGmRecordWriter& writer_) : writer(writer_) {}
    double FrameTime() override { return frame; }
    double ClockTime() override
    {
        writer.Clock(clock);
        return clock;
    }
    void PlayEffect(int effect) override { loopsScored += effect == CGmPlay::EFFECT_SCORED; }
    void OnGameEnd(bool submit) override
    {
        if (submit)
            ended = true;
        else
            restartQueued = true;
    }

    CGmRecordWriter& writer;
    double frame = 0.0;
    double clock = 0.0;
    int loopsScored = 0;
    bool ended = false;
    bool restartQueued = false;
};

struct Pace {
    double framesPerSecond = 60.0;
    uint32_t leadSamples = 1024;  // how far the audio runs ahead of the frames
    double startTime = 3.25;  // the frame time of the game's first frame
    double timeScale = 1.0;  // the frames' clock against the music's samples
    // Each frame's time late by up to this, in whole nanoseconds as a counter clock gives it.
    double jitter = 0.0;
};

// The frame time of frame k.
inline double FrameTimeOf(const Pace& pace, uint64_t k)
{
    double t = pace.startTime + pace.timeScale * static_cast<double>(k) / pace.framesPerSecond;
    if (pace.jitter > 0) {
        uint64_t x = (k + 1) * 0x9e3779b97f4a7c15u;
        x ^= x >> 29;
        x *= 0xbf58476d1ce4e5b9u;
        x ^= x >> 32;
        const double late = pace.jitter * static_cast<double>(x % 1000000) / 1e6;
        t = static_cast<double>(static_cast<uint64_t>((t + late) * 1e9)) * 1e-9;
    }
    return t;
}

inline RecordedGame PlayRecorded(int seed, const Steering& steer, uint64_t maxFrames = 200000,
                                 const CGmBeatSchedule::State& music = {}, Pace pace = {})
{
    RecordedGame game;
    CGmRecordWriter writer;
    RecordingHandler handler(writer);
    CGmPlay play(handler, seed);
    play.board.Build();
    CGmBeatSchedule schedule(music);

    writer.Begin(record::BuiltinRulesHash(), play.rng, schedule.state);
    handler.frame = pace.startTime - 1 / pace.framesPerSecond;
    handler.clock = pace.startTime - 0.004;
    play.NewGame(StageState::Play);
    const uint64_t base = schedule.Samples();
    schedule.Restart();

    for (uint64_t k = 0; k < maxFrames && !handler.ended; ++k) {
        handler.frame = FrameTimeOf(pace, k);
        writer.Frame(handler.frame);
        if (handler.restartQueued) {
            writer.Restart(schedule.Samples() - base);
            schedule.Restart();
            handler.restartQueued = false;
            ++game.restarts;
        }
        const uint64_t end =
            base + pace.leadSamples +
            static_cast<uint64_t>(static_cast<double>(k + 1) * 44100.0 / pace.framesPerSecond);
        uint64_t beat = 0;
        while (schedule.NextBeat(end, beat)) {
            const int d = steer(play, game.beats);
            writer.Beat(beat - base, d);
            play.Step(d);
            ++game.beats;
        }
        handler.clock = handler.frame + 0.003;
        writer.Update();
        play.Update();
        ++game.frames;
    }
    game.ended = handler.ended;
    game.score = play.score;
    game.loopsScored = handler.loopsScored;
    game.seconds = static_cast<double>(game.frames) / pace.framesPerSecond;
    if (game.ended)
        game.record = writer.Finish(play.score, schedule.Samples() - base);
    return game;
}

}  // namespace test
