// Constants of the engine's arithmetic. The operators divide by kSampleRate where they divide
// by the rate and multiply by kSamplePeriod where they multiply: the two differ in the last bit.
#pragma once

namespace op {

constexpr double kSampleRate = 44100.0;  // samples per second
constexpr double kSamplePeriod = 1.0 / 44100.0;  // seconds per sample
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoPiOverRate = kTwoPi / kSampleRate;  // radians per sample at 1 Hz
constexpr double kSemitone = 1.0594630943592953;  // 2^(1/12)

}  // namespace op
