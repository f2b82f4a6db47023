// Pieces shared by the oscillators, and the variable-waveform oscillator's wave, which the
// percussion voice plays as its tone.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/COpTkFmod.h"
#include "core/COpConst.h"

namespace op {

constexpr double kInvPi = 0.3183098861837907;  // 1/pi
constexpr double kInvTwoPi = 0.15915494309189535;  // 1/(2 pi)
constexpr double kPiOverRate = 7.123792865282977e-05;  // pi/44100

// Truncation toward zero to 32 bits. A value out of range (or not a number) gives INT32_MIN,
// as the processor's own conversion does, rather than undefined behaviour.
inline int32_t TruncInt32(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The cycle pulse of the direct oscillators: 1.0 on the sample whose whole-cycle count of the
// phase value p differs from the last one, 0.0 otherwise.
inline double CyclePulse(double p, int32_t& cycle)
{
    int32_t n = TruncInt32(p * kInvTwoPi);
    if (n == cycle)
        return 0.0;
    cycle = n;
    return 1.0;
}

// One sample of the variable waveform: 0 sine, 1 square, 2 saw, anything else silence.
// Advances `phase` by `inc` (not for an unknown waveform) and sets the phase value p that the
// cycle pulse reads (only for sine and square; the saw leaves p alone, so it never pulses).
inline double OscVarWave(uint32_t waveform, double offset, double inc, double& phase, double& p)
{
    switch (waveform) {
    case 0:
        p = offset + phase;
        phase += inc;
        return std::sin(p);
    case 1:
        p = offset + phase;
        phase += inc;
        return std::sin(p) < 0 ? -1.0 : 1.0;
    case 2: phase += inc; return op::Fmod(phase, kTwoPi) * kInvPi - 1.0;
    default: return 0.0;
    }
}

}  // namespace op
