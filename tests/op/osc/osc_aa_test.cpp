/*
 * Checks the low-pass filter that brings oversampled signal back to 44100 Hz. Init picks a factor
 * and tap count from the quality, after which each output sample takes StartBlock, one Write per
 * sub-sample and then Output. The tests cover that choice, the shape and gain of the kernels,
 * their match with the design code, and which tap meets which sub-sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "../../../tools/AaKernelDesign.h"
#include "osc/COpTkFltAA44100.h"

namespace {

// Gain in dB of the kernel's taps at frequency f, at the oversampled rate F * 44100.
double GainDb(const double* taps, uint32_t n, uint32_t factor, double f)
{
    std::complex<double> sum = 0;
    // Radians per oversampled sample: with factor 4, 22050 Hz gives pi / 4.
    double w = 2 * 3.141592653589793 * f / (factor * 44100.0);
    for (uint32_t i = 0; i < n; ++i)
        sum += taps[i] * std::polar(1.0, -w * i);
    return 20 * std::log10(std::abs(sum));
}

// Reference taps for one quality: the peak, then the two at the outer edge, which are tiny and
// negative.
struct Telling {
    uint32_t quality;
    double centre, first, second;
};

const Telling kTelling[] = {
    {1, 0.1565588051344, -4.173061425742e-10, -2.482548754684e-08},
    {2, 0.08469554327974, -1.288644643524e-13, -5.84693620865e-12},
    {3, 0.04332725989921, -7.54074496091e-16, -1.808481398342e-14},
    {4, 0.02176767798342, -4.17182082302e-17, -4.571660324284e-16},
};

}  // namespace

TEST(OscAA, QualitySelectsFactorAndTapsModuloFive)
{
    struct Case {
        uint32_t quality, q, factor, taps;
    } cases[] = {{0, 0, 1, 1},    {1, 1, 4, 32}, {2, 2, 8, 64}, {3, 3, 16, 128},
                 {4, 4, 32, 256}, {5, 0, 1, 1},  {7, 2, 8, 64}, {4294967295u, 0, 1, 1}};
    // 7 % 5 = 2 gives factor 8 and 64 taps; 4294967295 is a multiple of 5, so it selects quality
    // 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        COpTkFltAA44100 aa;
        aa.Init(4);  // leave a longer kernel behind first
        // A non-zero entry, so that the zero expected below can only come from Init.
        aa.hist[0] = 5;
        EXPECT_EQ(aa.Init(c.quality), c.q);
        EXPECT_EQ(aa.factor, c.factor);
        EXPECT_EQ(aa.taps, c.taps);
        EXPECT_EQ(aa.pos, 0u);
        EXPECT_EQ(aa.hist[0], 0.0);
    }
    COpTkFltAA44100 none;
    none.Init(5);
    EXPECT_EQ(none.kernel[0], 1.0);
    // The kernel is stored twice in a row, so even a single tap fills two entries.
    EXPECT_EQ(none.kernel[1], 1.0);
}

TEST(OscAA, KernelsAreSymmetricDoubledLowPassesOfUnitGain)
{
    for (const Telling& t : kTelling) {
        SCOPED_TRACE(t.quality);
        COpTkFltAA44100 aa;
        aa.Init(t.quality);
        const uint32_t n = aa.taps, f = aa.factor;
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(aa.kernel[i], aa.kernel[n - 1 - i]) << i;
            // With the second copy, n taps can be read from any offset below n without wrapping.
            ASSERT_EQ(aa.kernel[i], aa.kernel[n + i]) << i;
            sum += aa.kernel[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        EXPECT_NEAR(aa.kernel[n / 2], t.centre, 1e-13 * t.centre);
        // n is even, so the centre falls between two taps and both hold the peak.
        EXPECT_EQ(aa.kernel[n / 2 - 1], aa.kernel[n / 2]);
        // The reference is negative; the minus sign keeps the tolerance positive.
        EXPECT_NEAR(aa.kernel[0], t.first, 1e-12 * -t.first);
        EXPECT_NEAR(aa.kernel[1], t.second, 1e-12 * -t.second);

        // The first zero of the main lobe lies 2F taps from the centre.
        EXPECT_GT(aa.kernel[n / 2 + 2 * f - 1], 0.0);
        // With factor 4 the centre is 15.5 and the zero at 23.5, between taps 23 and 24.
        EXPECT_LT(aa.kernel[n / 2 + 2 * f], 0.0);

        EXPECT_NEAR(GainDb(aa.kernel, n, f, 10000), -3, 1);
        double nyquist = GainDb(aa.kernel, n, f, 22050);
        EXPECT_LE(nyquist, -14);
        EXPECT_GE(nyquist, -17.5);  // the shortest kernel reaches -17.2
        // Content around 44100 Hz would fold down to 0 Hz at the output rate, hence the much
        // stronger damping here.
        double rate = GainDb(aa.kernel, n, f, 44100);
        EXPECT_LE(rate, -65);
        EXPECT_GE(rate, -85);
    }
}

TEST(OscAA, LongestKernelIsTheDesignedOne)
{
    std::vector<double> designed = aa::Kernel256();
    ASSERT_EQ(designed.size(), 256u);
    // Half the taps suffice because the other half mirrors them.
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_NEAR(aa44100::kKernel256[i], designed[i], 1e-12 * std::fabs(designed[i])) << i;

    // The design rebuilds the shortest kernel from its telling values alone.
    aa::Targets t = {kTelling[0].centre, kTelling[0].first, kTelling[0].second};
    std::vector<double> k1 = aa::Kernel(4, aa::Solve(4, t, {29.6, 17.2, 0.0}));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(k1[i], aa44100::kKernel32[i], 2e-4 * kTelling[0].centre) << i;
}

TEST(OscAA, OutputWeightsTheNewestSubSampleWithTapZero)
{
    COpTkFltAA44100 aa;
    aa.Init(1);
    // Block 1: sub-samples 1, 2, 3, 4 (4 newest); block 2: 5, 6, 7, 8.
    aa.StartBlock();
    for (double v : {1.0, 2.0, 3.0, 4.0})
        aa.Write(v);
    const double* k = aa44100::kKernel32;
    // The position moves down by the factor per block, modulo the taps: 0 - 4 wraps to 28.
    EXPECT_EQ(aa.pos, 28u);
    EXPECT_NEAR(aa.Output(), 4 * k[0] + 3 * k[1] + 2 * k[2] + 1 * k[3], 1e-16);
    aa.StartBlock();
    for (double v : {5.0, 6.0, 7.0, 8.0})
        aa.Write(v);
    double expected = 0;
    for (int j = 0; j < 8; ++j)
        expected += (8 - j) * k[j];
    EXPECT_NEAR(aa.Output(), expected, 1e-15);

    // Eight blocks fill the history, the ninth starts again at the top: after eight more blocks
    // of ones nothing else is left.
    for (int b = 0; b < 8; ++b) {
        aa.StartBlock();
        for (int j = 0; j < 4; ++j)
            aa.Write(1.0);
    }
    // Ten blocks in all: -40 modulo 32 is 24.
    EXPECT_EQ(aa.pos, 24u);
    // With 32 ones in the history, the output is the sum of the taps.
    EXPECT_NEAR(aa.Output(), 1.0, 1e-12);
    aa.Clear();
    EXPECT_EQ(aa.pos, 0u);
    EXPECT_EQ(aa.Output(), 0.0);
}
