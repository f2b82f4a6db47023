// The transform against a direct DFT, and the two block operators.
#include <cmath>
#include <complex>
#include <random>

#include "spectral/COpTkFFT.h"
#include "PatchHarness.h"

using namespace test;

// Checks the packed real spectrum for each power of two up to 1024. For n = 8, f[0] to f[4] hold
// the real parts of bins 0 to 4, and f[5] to f[7] the negated imaginary parts of bins 1 to 3. Bins
// 0 and n/2 of a real signal have no imaginary part, so they need no second entry.
TEST(TkFFT, MatchesADirectTransformAndInvertsUnscaled)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1, 1);
    for (uint32_t n = 1; n <= 1024; n *= 2) {
        std::vector<double> x(n), f(n), back(n);
        for (double& v : x)
            v = value(random);
        COpTkFFT<double> fft;
        fft.Init(n);
        fft.Forward(x.data(), f.data());
        // The bound grows with n because the sums get longer and the unscaled inverse returns
        // values n times as large.
        double tolerance = 1e-12 * n;
        for (uint32_t k = 0; k <= n / 2 && k < n; ++k) {
            std::complex<double> sum = 0;
            for (uint32_t j = 0; j < n; ++j)
                sum += x[j] * std::polar(1.0, -2 * M_PI * double(k) * double(j) / double(n));
            EXPECT_NEAR(f[k], sum.real(), tolerance) << "n " << n << " k " << k;
            if (k > 0 && k < n / 2) {
                EXPECT_NEAR(f[n / 2 + k], -sum.imag(), tolerance) << "n " << n << " k " << k;
            }
        }
        // Forward followed by Inverse multiplies the signal by n; Rescale then takes that factor
        // out in place.
        fft.Inverse(f.data(), back.data());
        for (uint32_t j = 0; j < n; ++j)
            EXPECT_NEAR(back[j], n * x[j], tolerance) << "n " << n;
        fft.Rescale(back.data());
        for (uint32_t j = 0; j < n; ++j)
            EXPECT_NEAR(back[j], x[j], 1e-12) << "n " << n;
    }
}

TEST(TkFFT, ShortBlocksAreTheTextbookButterflies)
{
    double x[4] = {0.3, -1.7, 2.9, 0.11}, f[4];
    COpTkFFT<double> fft;
    fft.Init(4);
    fft.Forward(x, f);
    // The comparisons are exact, so the grouping of the additions matters: another order could
    // round differently. f[3] is the negated imaginary part of bin 1.
    EXPECT_EQ(f[0], (x[0] + x[2]) + (x[1] + x[3]));
    EXPECT_EQ(f[1], x[0] - x[2]);
    EXPECT_EQ(f[2], (x[0] + x[2]) - (x[1] + x[3]));
    EXPECT_EQ(f[3], x[1] - x[3]);
    fft.Init(2);
    fft.Forward(x, f);
    EXPECT_EQ(f[0], x[1] + x[0]);
    EXPECT_EQ(f[1], x[0] - x[1]);
}

namespace {

// x from constant 0x1, FltFFT 0x10 with gain constants 0x2, 0x3, ... (one slot each).
std::string FltFFT(uint32_t n, const std::vector<double>& gains)
{
    std::string body = ValueLine(0x1, 0);
    // Slot 0 is the signal, slot 1 is optional and unconnected, and the gains follow from slot 2
    // on.
    std::vector<Slot> slots = {{0x1}, {0, 0, 1}};
    for (size_t j = 0; j < gains.size(); ++j) {
        body += ValueLine(0x2 + uint32_t(j), gains[j]);
        slots.push_back({0x2 + uint32_t(j), 0, 1});
    }
    return WithTaps(0x10, 0, body + OpLine("FltFFT", 0x10, 1, slots, {0}, {}, {n, 0}));
}

}  // namespace

TEST(FltFFT, BlockOfOneWeightsAtOnce)
{
    PatchRun run(FltFFT(1, {0.5}));
    for (double x : {1.0, -3.0, 8.0}) {
        run.Set(0x1, x);
        EXPECT_EQ(run.Tick().first, 0.5 * x);
    }
}

TEST(FltFFT, UnitGainDelaysOneBlockAndZeroGainRemovesTheMean)
{
    const std::vector<double> signal = {1, 2, 3, 6, -1, 0, 5, 4};
    for (double gain : {1.0, 0.0}) {
        // The single gain slot weights entry 0 of the spectrum, the block's sum, so gain 0 takes
        // away the mean and leaves the other entries alone.
        PatchRun run(FltFFT(4, {gain}));
        std::vector<double> played;
        for (double x : signal) {
            run.Set(0x1, x);
            played.push_back(run.Tick().first);
        }
        // Four more ticks are needed to hear the second block, since its playback starts only with
        // its last sample. It fills on tick 7 and plays on ticks 7 to 10.
        run.Set(0x1, 0);
        for (int k = 0; k < 4; ++k)
            played.push_back(run.Tick().first);
        // Sample 0 of block b plays on the tick that completes it.
        for (int k = 0; k < 4; ++k) {
            // The second block is -1, 0, 5, 4 with mean 2, so gain 0 must play -3, -2, 3, 2.
            double mean = (signal[4 + 0] + signal[4 + 1] + signal[4 + 2] + signal[4 + 3]) / 4;
            double expected = gain == 1 ? signal[4 + k] : signal[4 + k] - mean;
            // Exact: the twiddles of N = 4 are 0 and +-1, and the values are small integers.
            EXPECT_EQ(played[7 + k], expected) << "gain " << gain << " k " << k;
            // EXPECT_EQ takes -0 and +0 as equal, so the sign of a zero sample needs its own
            // check.
            EXPECT_EQ(std::signbit(played[7 + k]), std::signbit(expected))
                << "gain " << gain << " k " << k;
        }
    }
}

TEST(FltFFT, UnservableLengthsLeaveItInvalid)
{
    // Zero, two lengths that are not powers of two, and one that is a power of two but too long.
    // An invalid operator still ticks and puts out 0.
    for (uint32_t n : {0u, 3u, 6u, 1u << 20}) {
        PatchRun run(FltFFT(n, {1}));
        EXPECT_TRUE(run.Op(0x10)->invalid) << n;
        EXPECT_EQ(run.Tick().first, 0) << n;
    }
}

TEST(FltFFT, MoreGainSlotsThanEntriesAreHarmless)
{
    PatchRun run(FltFFT(2, {1, 1, 1, 1, 1}));
    run.Set(0x1, 1);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(std::isfinite(run.Tick().first));
}

namespace {

std::string TransFFT(uint32_t n, uint32_t direction, bool trigger)
{
    std::string body = ValueLine(0x1, 0) + ValueLine(0x2, 0);
    // Without a trigger the slot is unconnected and blocks are counted from the start; with one,
    // constant 0x2 marks the tick that completes a block.
    std::vector<Slot> slots = {{0x1}, {trigger ? 0x2u : 0u, 0, 1}};
    return WithTaps(0x10, 0,
                    body + OpLine("TransFFT", 0x10, 0, slots, {0, 0, 0}, {}, {n, 0, direction}));
}

}  // namespace

TEST(TransFFT, ForwardPlaysTheSpectrumDuringTheNextBlock)
{
    PatchRun run(TransFFT(4, 0, false));
    EXPECT_EQ(run.Out(0x10, 2), 4);
    std::vector<double> values, flags;
    for (double x : {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}) {
        run.Set(0x1, x);
        run.Tick();
        values.push_back(run.Out(0x10, 0));
        flags.push_back(run.Out(0x10, 1));
    }
    // The impulse block has real parts 1, 1, 1 and a zero imaginary part. It plays on ticks 4 to
    // 7, one tick after the block flag rises on tick 3, whereas FltFFT already plays on the
    // completing tick.
    EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 0}));
    for (double v : values)
        EXPECT_FALSE(std::signbit(v));  // x1 - x3 = 0 - 0 is +0, and prints as 0
    EXPECT_EQ(flags, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(TransFFT, InverseOnATriggerReproducesTheSignal)
{
    // Feed the forward spectrum of (1, 2, 3, 4) and trigger on the tick completing the block.
    double x[4] = {1, 2, 3, 4}, f[4];
    COpTkFFT<double> fft;
    fft.Init(4);
    fft.Forward(x, f);
    PatchRun run(TransFFT(4, 1, true));
    std::vector<double> played;
    for (int k = 0; k < 8; ++k) {
        run.Set(0x1, f[k % 4]);
        run.Set(0x2, k % 4 == 3 ? 1 : 0);
        played.push_back(run.Tick().first);
    }
    // The operator returns x itself and not 4x, so unlike the bare Inverse it includes the
    // division by the length.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(played[4 + k], x[k], 1e-12);
}

TEST(TransFFT, InvalidWithoutALength)
{
    PatchRun run(TransFFT(0, 0, false));
    EXPECT_TRUE(run.Op(0x10)->invalid);
    EXPECT_EQ(run.Out(0x10, 2), 0);
}
