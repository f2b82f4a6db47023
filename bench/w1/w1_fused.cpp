// The voice-bank patch's own work, written as one loop over plain arrays: every output of every
// operator computed exactly as its class computes it (the oscillators' cycle pulses and
// frequency compare, the step counter, the envelope curves, the products the mix reads), with
// none of the engine around it. Its time is the least any evaluation can take that keeps every
// result of the patch, so it tells the engine's own cost apart from the patch's.
//
// usage: w1_fused PATCH check SECONDS   compares every sample with the engine's, bit for bit
//        w1_fused PATCH render OUT.wav  renders 60 s, as the hand-written loop does
// The patch is the voice bank (w1.txt): the voices' frequencies are read from it, and check
// fails where anything else of it differs from what this loop assumes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/COpConst.h"
#include "core/COpGraph.h"
#include "env/COpTkEnv2Exp.h"
#include "filter/COpTkHighLow.h"
#include "osc/COpTkOsc.h"

namespace {

constexpr int kVoices = 32;
constexpr double kPeriod = 22050;  // the step's period, the envelopes' duration
constexpr double kAttack = 0.02;
constexpr double kCurvature1 = 0.5;
constexpr double kCurvature2 = 4;
constexpr double kGain = 0.03125;
constexpr double kCutoff = 2000;
constexpr double kResonance = 0.5;

// The whole patch after ResetAll and UpdateAll, one Sample() per tick.
struct CVoiceBank {
    // Oscillators
    double freq[kVoices] = {};
    double freqCache[kVoices] = {};
    double inc[kVoices] = {};
    double phase[kVoices] = {};
    double p[kVoices] = {};
    int32_t cycle[kVoices] = {};
    double wave[kVoices] = {};
    double pulse[kVoices] = {};
    // Envelopes and products
    COpTkEnv2Exp<double> env[kVoices];
    double level[kVoices] = {};
    double product[kVoices] = {};
    // Step counter, counting 0, 1 with a wrap on every step
    uint32_t tickCount = 1;
    uint32_t wholePeriod = 0;
    double carry = 0;
    double periodCache = 0;
    double fraction = 0;
    int32_t index = 0;
    bool pending = true;
    double stepOut[4] = {};
    // Mix, filter, clip
    double mix = 0;
    COpTkHighLow coef;
    double f = 0, r = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double filtered = 0;
    double clipped = 0;

    explicit CVoiceBank(const std::vector<double>& frequencies)
    {
        for (int i = 0; i < kVoices; ++i) {
            freq[i] = frequencies[i];
            env[i].Setup(kPeriod, kAttack, kCurvature1, kCurvature2);
            env[i].Start();
        }
        coef.Design(0, 0, false);
    }

    double ReadPeriod()
    {
        double v = kPeriod;
        if (v == periodCache)
            return v;
        periodCache = v;
        wholePeriod = static_cast<uint32_t>(v);
        fraction = v - wholePeriod;
        carry = fraction;
        return v;
    }

    void Step()
    {
        stepOut[1] = 0;
        stepOut[2] = 0;
        if (pending) {
            pending = false;
            stepOut[1] = 1;
            stepOut[3] = ReadPeriod();
        }
        if (tickCount <= wholePeriod) {
            ++tickCount;
            return;
        }
        carry += fraction;
        tickCount = 1;
        if (carry >= 1.0) {
            carry -= 1.0;
            tickCount = 0;
        }
        stepOut[0] = ++index;
        if (index >= 1) {
            index = 0;
            stepOut[2] = 1;
            stepOut[0] = 0;
        }
        stepOut[1] = 1;
        stepOut[3] = ReadPeriod();
        ++tickCount;
    }

    double Sample()
    {
        Step();
        bool trigger = stepOut[1] > 0;
        double sum = 0;
        for (int i = 0; i < kVoices; ++i) {
            if (freq[i] != freqCache[i]) {
                inc[i] = freq[i] * op::kTwoPi / op::kSampleRate;
                freqCache[i] = freq[i];
            }
            p[i] = phase[i];
            phase[i] = phase[i] + inc[i];
            wave[i] = std::sin(p[i]);
            pulse[i] = op::CyclePulse(p[i], cycle[i]);
            if (trigger) {
                env[i].Start();
                env[i].active = 1;
            }
            level[i] = env[i].Next();
            product[i] = wave[i] * level[i];
            sum += product[i] * kGain;
        }
        mix = sum;
        if (kCutoff != f || kResonance != r) {
            f = kCutoff;
            r = kResonance;
            coef.Design(f, r, false);
        }
        double x = mix;
        double y = ((coef.b1 * x1 + coef.b0 * x) + coef.b0 * x2) - coef.a1 * y1 - coef.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        filtered = y;
        double c = 0;
        if (std::isfinite(y))
            c = y < -1 ? -1 : (y > 1 ? 1 : y);
        clipped = std::isfinite(c) ? c : 0.0;
        return clipped;
    }
};

void Put16(std::FILE* f, uint16_t v)
{
    std::fputc(v & 0xff, f);
    std::fputc(v >> 8, f);
}

void Put32(std::FILE* f, uint32_t v)
{
    Put16(f, v & 0xffff);
    Put16(f, v >> 16);
}

// The same 16-bit stereo file the hand-written loop writes.
bool Render(CVoiceBank& bank, const char* path)
{
    const size_t frames = 60 * 44100;
    std::vector<int16_t> pcm(2 * frames);
    for (size_t n = 0; n < frames; ++n) {
        int16_t q = static_cast<int16_t>(std::lrint(bank.Sample() * 32767.0));
        pcm[2 * n] = q;
        pcm[2 * n + 1] = q;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return false;
    }
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    Put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, 2);
    Put32(f, 44100);
    Put32(f, 44100 * 4);
    Put16(f, 4);
    Put16(f, 16);
    std::fwrite("data", 1, 4, f);
    Put32(f, dataBytes);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[2], "check") && std::strcmp(argv[2], "render"))) {
        std::fprintf(stderr,
                     "usage: w1_fused PATCH check SECONDS | w1_fused PATCH render OUT.wav\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    COpGraph& graph = gOpGraph;
    if (!file || !graph.Prepare(text.str().c_str())) {
        std::fprintf(stderr, "w1_fused: cannot load %s\n", argv[1]);
        return 1;
    }
    // Each oscillator's frequency is the constant it reads, in text order as the mix sums them.
    std::vector<double> frequencies;
    for (const COp* op : graph.Ops())
        if (op->key == "OscSin" && op->in[0].op)
            frequencies.push_back(op->in[0].op->out[op->in[0].outIndex]);
    if (frequencies.size() != kVoices) {
        std::fprintf(stderr, "w1_fused: %zu oscillators, not %d\n", frequencies.size(), kVoices);
        return 1;
    }
    CVoiceBank bank(frequencies);

    if (!std::strcmp(argv[2], "render"))
        return Render(bank, argv[3]) ? 0 : 1;

    const long ticks = std::atol(argv[3]) * 44100;
    for (long t = 0; t < ticks; ++t) {
        auto [left, right] = graph.ComputeSample();
        double fused = bank.Sample();
        if (std::memcmp(&left, &fused, sizeof fused) || std::memcmp(&right, &fused, sizeof fused)) {
            std::fprintf(stderr, "w1_fused: sample %ld differs: engine %.17g, loop %.17g\n", t,
                         left, fused);
            return 1;
        }
    }
    std::printf("w1_fused: %ld samples, the same as the engine's\n", ticks);
    return 0;
}
