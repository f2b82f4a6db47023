// Games played on the play state the way the stage plays them, recorded by the recorder as
// the stage records them: frames at a steady rate, the audio streamed ahead of the frames, each
// beat at the sample the music's beat generator gives (the generator standing in for the
// engine), the restart that comes with a new game and after a game over with a score of 0 at
// the first sample of the next block. One driver plays game after game on one play state and
// one music, as the stage does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CGmBeatSchedule.h"
#include "CGmPlay.h"
#include "CGmRecorder.h"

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

struct Pace {
    double framesPerSecond = 60.0;
    uint32_t leadSamples = 1024;  // how far the audio runs ahead of the frames
    double startTime = 3.25;  // the frame time of the first frame
    double timeScale = 1.0;  // the frames' clock against the music's samples
    // Each frame's time late by up to this, in whole nanoseconds as a counter clock gives it.
    double jitter = 0.0;
};

class StageDriver : public CGmPlay::CHandler {
public:
    explicit StageDriver(Pace pace_ = {}) : pace(pace_), recorder(*this), play(recorder, 1)
    {
        play.board.Build();
        recorder.MusicPrepared();
    }

    // One game from "New Game" to its submission, the game stream set to `seed` first.
    RecordedGame Play(int seed, const Steering& steer, uint64_t maxFrames = 200000)
    {
        RecordedGame game;
        ended = false;
        loopsScored = 0;
        play.rng = seed;
        recorder.Begin(play.rng, Tick());
        clock = frame + 0.004;
        play.NewGame(StageState::Play);
        restartQueued = true;
        const uint64_t start = music.Samples();
        const uint64_t firstFrame = frames;

        for (uint64_t k = 0; k < maxFrames && !ended; ++k) {
            frame = FrameTime(frames++);
            recorder.Frame(frame);
            if (restartQueued) {
                recorder.Restart(Tick());
                music.Restart();
                game.restarts += k != 0;
                restartQueued = false;
            }
            const uint64_t end =
                start + pace.leadSamples +
                static_cast<uint64_t>(static_cast<double>(k + 1) * 44100.0 / pace.framesPerSecond);
            uint64_t beat = 0;
            while (music.NextBeat(end, beat)) {
                const int d = steer(play, game.beats);
                recorder.Beat(Tick(), d);
                play.Step(d);
                ++game.beats;
            }
            clock = frame + 0.003;
            recorder.Update();
            play.Update();
        }
        game.ended = ended;
        game.score = play.score;
        game.loopsScored = loopsScored;
        game.frames = frames - firstFrame;
        game.seconds = static_cast<double>(game.frames) / pace.framesPerSecond;
        if (ended)
            game.record = recorder.Finish(play.score, Tick());
        else
            recorder.Abandon();
        return game;
    }

    // CGmPlay::CHandler, behind the recorder
    double FrameTime() override { return frame; }
    double ClockTime() override { return clock; }
    void PlayEffect(int effect) override { loopsScored += effect == CGmPlay::EFFECT_SCORED; }
    void OnGameEnd(bool submit) override
    {
        if (submit)
            ended = true;
        else
            restartQueued = true;
    }

    Pace pace;
    CGmBeatSchedule music;  // the engine's music, as far as its beat goes
    CGmRecorder recorder;
    CGmPlay play;

private:
    uint64_t Tick() const { return music.Samples(); }

    double FrameTime(uint64_t k) const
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

    double frame = 0.0;
    double clock = 0.0;
    uint64_t frames = 0;
    int loopsScored = 0;
    bool ended = false;
    bool restartQueued = false;
};

// One game on a fresh driver.
inline RecordedGame PlayRecorded(int seed, const Steering& steer, uint64_t maxFrames = 200000,
                                 Pace pace = {})
{
    StageDriver driver(pace);
    return driver.Play(seed, steer, maxFrames);
}

}  // namespace test
