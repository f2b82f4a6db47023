#include "CGmBeatSchedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kSwingModulus = 2147483563;

bool InRange(double v, double low, double high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

}  // namespace

bool CGmBeatSchedule::State::Plausible() const
{
    return (index == 0 || index == 1) && tickCount <= uint64_t{wholePeriod} + 2 &&
           InRange(carry, 0.0, 2.0) && InRange(fraction, 0.0, 1.0) &&
           InRange(periodCache, 0.0, kBeatCentre) && InRange(pace, 0.0, kBeatCentre) &&
           std::fmod(pace, kPacePerStep) == 0.0 && InRange(lastNominal, 0.0, kBeatCentre) &&
           (swingItem == 0 || swingItem == 1) && swingState >= 1 && swingState < kSwingModulus &&
           InRange(swingDepth, -kSwing, kSwing) && !(restartSeen && prepared);
}

bool CGmBeatSchedule::NextBeat(uint64_t end, uint64_t& beat)
{
    State& s = state;
    while (s.samples < end) {
        if (s.wrapped) {
            s.wrapped = false;
            if (!s.restartNext) {
                beat = s.samples;
                return true;
            }
        }
        // Between two steps a sample only counts, once the sample after the step has shown
        // the step's pace (and the one after that has taken the pace back to its start when
        // it reached the slowest beat).
        const bool idle = !s.restartSeen && !s.restartNext && !s.pending && !s.prepared &&
                          s.tickCount <= s.wholePeriod && s.lastNominal > kSlowest &&
                          s.lastNominal == kBeatCentre - s.pace;
        if (idle) {
            const uint64_t k = std::min(uint64_t{s.wholePeriod} - s.tickCount + 1, end - s.samples);
            s.tickCount += static_cast<uint32_t>(k);
            s.samples += k;
            continue;
        }
        Tick();
    }
    return false;
}

// The main sequencer sees the restart a sample late, through the host interface it is computed
// inside; its pace and the swing loop are reset with it.
void CGmBeatSchedule::Tick()
{
    State& s = state;
    const bool restart = s.restartSeen;
    const bool patternStart = restart || s.prepared;
    if (restart) {
        s.index = 0;
        s.tickCount = 1;
        s.wholePeriod = 0;
        s.carry = 0.0;
        s.periodCache = 0.0;
        s.fraction = 0.0;
        s.pending = true;
    }

    bool wrap = false;
    bool computed = false;
    double period = 0.0;
    auto upstream = [&](bool pulse) {
        if (!computed) {
            period = Upstream(pulse, restart, patternStart);
            computed = true;
        }
        return period;
    };

    if (s.pending) {
        s.pending = false;
        ReadPeriod(upstream(true));
    }
    if (s.tickCount > s.wholePeriod) {
        s.carry += s.fraction;
        s.tickCount = 1;
        if (s.carry >= 1.0) {
            s.carry -= 1.0;
            s.tickCount = 0;
        }
        ++s.index;
        if (s.index >= 2) {
            s.index = 0;
            wrap = true;
        }
        ReadPeriod(upstream(true));
        ++s.tickCount;
    } else {
        upstream(false);
        ++s.tickCount;
    }

    s.wrapped = wrap;
    s.restartSeen = s.restartNext;
    s.restartNext = false;
    s.prepared = false;
    ++s.samples;
}

double CGmBeatSchedule::Upstream(bool pulse, bool clear, bool patternStart)
{
    State& s = state;
    double shown = s.pace;
    if (clear || s.lastNominal <= kSlowest) {
        s.pace = 0.0;
        shown = 0.0;
    }
    s.pace = (pulse ? kPacePerStep : 0.0) + s.pace;
    const double nominal = kBeatCentre - shown;
    s.lastNominal = nominal;
    const double step = nominal * (1 / 2.0);

    if (pulse) {
        int32_t& x = s.swingState;
        x = 40014 * (x % 53668) - 12211 * (x / 53668);
        if (x < 0)
            x += kSwingModulus;
        const double u = x * 4.65661305956e-10;
        s.swingDepth = kSwing * (2 * u - 1);
    }
    // The swing loop's reset wins over its step: the restart's step is not counted.
    if (patternStart)
        s.swingItem = 0;
    else if (pulse)
        s.swingItem = 1 - s.swingItem;
    const double swing = s.swingItem == 0 ? 1 - s.swingDepth : 1 + s.swingDepth;
    return step * swing;
}

double CGmBeatSchedule::ReadPeriod(double v)
{
    State& s = state;
    if (v == s.periodCache)
        return v;
    s.periodCache = v;
    const double a = std::fabs(v);
    s.wholePeriod = static_cast<uint32_t>(a);
    s.fraction = a - s.wholePeriod;
    s.carry = s.fraction;
    return a;
}
