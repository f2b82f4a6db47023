#include "PatchPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/COpGraph.h"
#include "core/COpSys.h"
#include "ConvertSample.h"

namespace {

// The patch's quit input, set on the playing thread inside ComputeSample.
bool quitRequested = false;

void RequestQuit()
{
    quitRequested = true;
}

}  // namespace

CPatchPlayer::CPatchPlayer(CAudioOut& out, CAudioDevice& device) : out(out), device(device) {}

void CPatchPlayer::Begin(std::vector<CHostSet> hostSets, uint64_t limit, bool hold)
{
    sets = std::move(hostSets);
    frameLimit = limit;
    holdAfterEnd = hold;
    quitRequested = false;
    gOpQuitHandler = &RequestQuit;
}

bool CPatchPlayer::Quit() const
{
    return quitRequested;
}

void CPatchPlayer::Replace(const std::string& text)
{
    pendingText = text;
    if (ended || fadeOut > 0)
        return;
    // From the gain a running fade in has reached, so the level never jumps.
    fadeOut = fadeIn > 0 ? std::max<uint32_t>(1, kFadeFrames - fadeIn) : kFadeFrames;
    fadeIn = 0;
}

void CPatchPlayer::Swap()
{
    std::string text;
    text.swap(pendingText);
    fadeOut = 0;
    quitRequested = false;
    // The loader reads a C string: text after a NUL byte is not part of the patch.
    if (!gOpGraph.Load(text.c_str())) {
        // The text was tried before it came here; only memory can fail it now. Nothing plays
        // until the next text.
        ended = true;
        if (loaded)
            loaded(false);
        return;
    }
    gOpGraph.ResetAll();
    gOpGraph.UpdateAll();
    ended = false;
    graphTicks = 0;
    nextSet = 0;
    fadeIn = kFadeFrames;
    ++switches;
    if (loaded)
        loaded(true);
}

uint32_t CPatchPlayer::Compute(uint32_t count)
{
    auto start = std::chrono::steady_clock::now();
    int16_t* block = out.block.data();
    // A probe reads the graph after every sample, so it takes blocks of one. MIDI input needs
    // no block end: the device operator computes sample by sample and hands on what came in
    // at each of its samples, so a message reaches the patch at the first sample computed after
    // it came, as when every sample was computed on its own.
    const uint64_t most = watched.empty() ? COpGraph::kMaxBlock : 1;
    COpGraph::CBlockEnd end;
    end.flag = &quitRequested;
    end.onStop = true;
    uint32_t k = 0;
    while (k < count) {
        double values[2][COpGraph::kMaxBlock] = {};
        uint32_t given = std::min(count - k, COpGraph::kMaxBlock);
        if (!ended) {
            // The new graph starts with the next block: this one ends with the fade out.
            uint64_t length = std::min<uint64_t>(given, most);
            if (!pendingText.empty() && fadeOut > 0)
                length = std::min<uint64_t>(length, fadeOut);
            given = ComputeToNextSet(sets, nextSet, graphTicks, length, values[0], values[1], end);
            graphTicks += given;
            for (uint32_t i = 0; i < given; ++i) {
                double gain = 1;
                if (fadeOut > 0)
                    gain = static_cast<double>(--fadeOut) / kFadeFrames;
                else if (fadeIn > 0)
                    gain = static_cast<double>(kFadeFrames - fadeIn--) / kFadeFrames;
                values[0][i] *= gain;
                values[1][i] *= gain;
            }
            ended = quitRequested || gOpGraph.stopCount > 0;
            for (CWatched& w : watched) {
                double value = ProbeValue(w.probe);
                if (value > 0 && !(w.value > 0))
                    ++w.rises;
                w.value = value;
            }
        }
        for (uint32_t i = 0; i < given; ++i, ++k)
            for (int c = 0; c < 2; ++c) {
                const double value = values[c][i];
                CLevel& level = levels.channel[c];
                double magnitude = std::fabs(value);
                level.peak = std::max(level.peak, magnitude);
                level.sumSquares += value * value;
                if (magnitude > 1.0)
                    ++level.clips;
                block[2 * k + c] = ConvertSample(value, 1.0);
            }
        if (!pendingText.empty() && fadeOut == 0)
            break;
    }
    levels.frames += k;
    levels.computeSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return k;
}

bool CPatchPlayer::Pass()
{
    if (failed || (frameLimit && frames >= frameLimit))
        return false;
    if (!pendingText.empty() && (ended || fadeOut == 0))
        Swap();

    uint32_t free = out.FreeFrames();
    if (free >= CAudioOut::kRingFrames && frames > 0) {
        if (!dry)
            ++underruns;
        dry = true;
    }
    uint32_t want = std::min(free, out.blockFrames);
    uint64_t left = frameLimit ? frameLimit - frames : UINT64_MAX;
    if (want > left)
        want = static_cast<uint32_t>(left);
    if (want < kMinWriteFrames && want < left) {
        device.Sleep(1);
        return true;
    }

    uint32_t count = Compute(want);
    dry = false;
    if (recorder && !recorder(out.block.data(), count)) {
        failed = true;
        return false;
    }
    out.WriteBlock(count);
    frames += count;
    if (ended && !holdAfterEnd)
        return false;
    return !(frameLimit && frames >= frameLimit);
}

void CPatchPlayer::Drain(uint32_t timeoutMs)
{
    for (uint32_t waited = 0; waited < timeoutMs && out.FreeFrames() < CAudioOut::kRingFrames;
         waited += 2)
        device.Sleep(2);
}

CPatchPlayer::CLevels CPatchPlayer::TakeLevels()
{
    CLevels taken = levels;
    levels = {};
    for (int c = 0; c < 2; ++c)
        levels.channel[c].clips = taken.channel[c].clips;
    return taken;
}
