// The real-time loop of `vornik-patch play`: the loaded graph computed in blocks into the
// audio output as fast as the output takes it, metered, recorded, and replaced by a new text
// with a short fade out and in. One thread: the caller's loop calls Pass() until it is false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CAudioOut.h"
#include "PatchTool.h"

class CPatchPlayer {
public:
    // About 10 ms: short enough not to be heard as a gap, long enough not to click.
    static constexpr uint32_t kFadeFrames = 441;
    // The least room worth a write; smaller writes would only cost calls.
    static constexpr uint32_t kMinWriteFrames = 128;

    // Levels of one channel over the frames since the last TakeLevels().
    struct CLevel {
        double peak = 0;
        double sumSquares = 0;
        uint64_t clips = 0;  // since the start: frames at or beyond full scale
    };
    struct CLevels {
        CLevel channel[2];
        uint64_t frames = 0;
        double computeSeconds = 0;  // time spent computing those frames
    };

    // Called with each block as it goes to the output; false stops play (a recording failed).
    using Recorder = std::function<bool(const int16_t* samples, uint32_t frames)>;
    // Called after a new text replaced the graph, or with the loader's complaint when it failed.
    using Loaded = std::function<void(bool ok)>;

    CPatchPlayer(CAudioOut& out, CAudioDevice& device);

    // The graph is loaded and prepared already. frameLimit 0 plays until Stop() or the patch's
    // quit; holdAfterEnd keeps play going, silent, after the patch quits or stops (to wait for a
    // new text).
    void Begin(std::vector<CHostSet> sets, uint64_t frameLimit, bool holdAfterEnd);
    // Computes and writes what the output has room for, or sleeps a millisecond; false when play
    // is over.
    bool Pass();
    // Waits until the device has played what was written, at most timeoutMs of wall time.
    void Drain(uint32_t timeoutMs);

    // The graph is replaced by text at the end of the next fade out.
    void Replace(const std::string& text);
    bool Replacing() const { return !pendingText.empty(); }

    CLevels TakeLevels();
    uint64_t Frames() const { return frames; }
    uint64_t Underruns() const { return underruns; }
    // The patch has quit or stopped and nothing new has replaced it.
    bool Ended() const { return ended; }
    bool Quit() const;
    // The recorder failed.
    bool Failed() const { return failed; }
    uint64_t Switches() const { return switches; }

    // What --probe shows: each probe's value after the last sample, and how often it rose
    // above 0 (a beat) since the start.
    struct CWatched {
        CProbe probe;
        std::string name;
        double value = 0;
        uint64_t rises = 0;
    };

    Recorder recorder;
    Loaded loaded;
    std::vector<CHostSet> sets;
    std::vector<CWatched> watched;

private:
    uint32_t Compute(uint32_t frames);
    void Swap();

    CAudioOut& out;
    CAudioDevice& device;
    uint64_t frameLimit = 0;
    bool holdAfterEnd = false;
    bool ended = false;
    bool failed = false;
    bool dry = false;

    uint64_t frames = 0;  // written to the output
    uint64_t graphTicks = 0;  // computed by the graph now playing
    size_t nextSet = 0;
    uint64_t underruns = 0;
    uint64_t switches = 0;

    std::string pendingText;
    uint32_t fadeOut = 0;  // frames left of the fade out, 0 when none runs
    uint32_t fadeIn = 0;
    CLevels levels;
};
