#include "CGmRecorder.h"

double CGmRecorder::ClockTime()
{
    const double t = inner.ClockTime();
    if (recording)
        writer.Clock(t);
    return t;
}

void CGmRecorder::MusicPrepared()
{
    music = CGmBeatSchedule();
    recording = false;
}

void CGmRecorder::RunMusic(uint64_t samples)
{
    uint64_t beat = 0;
    while (music.NextBeat(samples, beat))
        recording = false;
}

void CGmRecorder::Begin(int rng, uint64_t samples)
{
    RunMusic(samples);
    base = music.Samples();
    restarted = false;
    recording = true;
    writer.Begin(record::BuiltinRulesHash(), rng, music.state);
}

void CGmRecorder::Frame(double frameTime)
{
    if (recording)
        writer.Frame(frameTime);
}

void CGmRecorder::Restart(uint64_t samples)
{
    RunMusic(samples);
    // The game's first restart is its sample 0, which the record does not write.
    if (recording && restarted)
        writer.Restart(music.Samples() - base);
    if (recording && !restarted && music.Samples() != base)
        recording = false;
    restarted = true;
    music.Restart();
}

void CGmRecorder::Beat(uint64_t samples, int direction)
{
    RunMusic(samples);
    uint64_t beat = 0;
    const uint64_t now = music.Samples();
    if (!music.NextBeat(now + 1, beat) || beat != now || !restarted)
        recording = false;
    if (recording)
        writer.Beat(now - base, direction);
}

void CGmRecorder::Update()
{
    if (recording)
        writer.Update();
}

std::vector<uint8_t> CGmRecorder::Finish(int score, uint64_t samples)
{
    RunMusic(samples);
    const bool whole = recording;
    recording = false;
    std::vector<uint8_t> bytes = writer.Finish(score, music.Samples() - base);
    if (!whole)
        bytes.clear();
    return bytes;
}
