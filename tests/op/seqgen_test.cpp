// The number-sequence generators.
#include <cmath>

#include "PatchHarness.h"

using namespace test;

namespace {

// Constant 0x1 = trigger (1), further constants from 0x2 on, the generator as 0x10.
std::string Generator(const std::string& key, const std::vector<Slot>& slots,
                      const std::vector<double>& constants, size_t outputs = 1,
                      const std::vector<int32_t>& ints = {}, const std::vector<uint32_t>& uints = {},
                      const std::vector<double>& reals = {})
{
    // The trigger constant stays 1 for the whole run, so the generator steps on each tick and
    // Trace gathers one new element per tick.
    std::string body = ValueLine(0x1, 1);
    for (size_t k = 0; k < constants.size(); ++k)
        body += ValueLine(0x2 + uint32_t(k), constants[k]);
    return WithTaps(0x10, 0,
                    body + OpLine(key, 0x10, 0, slots, std::vector<double>(outputs, 0), ints, uints, reals));
}

}  // namespace

TEST(SeqGen, FibonacciAndLucas)
{
    // Slots written {0, 0, 1} are left unconnected, so the stored integers 0 and 1 supply the
    // start pair. The first output is the second of the pair, which is why starts 2 and 1 below
    // give 1, 3, 4.
    PatchRun fibo(Generator("SeqFibo", {{1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {}, 1, {0, 1}));
    EXPECT_EQ(fibo.Trace(0x10, 0, 7), (std::vector<double>{1, 1, 2, 3, 5, 8, 13}));
    gOpGraph.Clear();
    PatchRun lucas(Generator("SeqFibo", {{1}, {2, 0, 1}, {3, 0, 1}, {0, 0, 1}}, {2, 1}, 1, {0, 1}));
    EXPECT_EQ(lucas.Trace(0x10, 0, 5), (std::vector<double>{1, 3, 4, 7, 11}));
}

TEST(SeqGen, FibonacciWrapsAt32Bits)
{
    // The first tick plays the second start, 1; the next sum, 2147483647 + 1, wraps to
    // -2147483648.
    PatchRun run(Generator("SeqFibo", {{1}, {2, 0, 1}, {3, 0, 1}, {0, 0, 1}}, {2147483647, 1}, 1, {0, 1}));
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{1, -2147483648.0}));
}

TEST(SeqGen, PrimesFromAStartIndex)
{
    // slots: trigger, start (0x2), size (0x3)
    PatchRun run(Generator("SeqPrime", {{1}, {2}, {3}, {0, 0, 1}}, {2, 5}, 1, {}, {0}));
    // The first pass runs from index 0 over all five primes. The start index 2 applies once the
    // sequence wraps, so later passes are 5, 7, 11.
    EXPECT_EQ(run.Trace(0x10, 0, 9), (std::vector<double>{2, 3, 5, 7, 11, 5, 7, 11, 5}));
    gOpGraph.Clear();
    PatchRun single(Generator("SeqPrime", {{1}, {2}, {3}, {0, 0, 1}}, {0, 1}, 1, {}, {0}));
    EXPECT_EQ(single.Trace(0x10, 0, 3), (std::vector<double>{2, 2, 2}));
}

TEST(SeqGen, PrimeTableSizeFromAHugeSignalIsLimited)
{
    // A start index of 1e12 lands on the last entry the limited table has.
    PatchRun run(Generator("SeqPrime", {{1}, {2}, {3}, {0, 0, 1}}, {1e12, 1e300}, 1, {}, {0}));
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{2, 3}));
    // A reset also makes the generator take up the start index, which the first two ticks after
    // loading did not use.
    gOpGraph.ResetAll();
    run.Tick();
    EXPECT_EQ(run.Out(0x10), 180503);  // the 16384th prime
    for (double size : {double(NAN), 1.0, -0.4}) {
        run.Set(0x3, size);
        run.Tick();
        EXPECT_EQ(run.Out(0x10), 2) << size;
    }
}

TEST(SeqGen, MandelbrotConvergesOrFlagsDivergence)
{
    // c = 0.25 is the slowest convergent real case: the distance to 0.5 shrinks like 1/n, about
    // 5e-4 after 2000 ticks. Far fewer ticks would miss the 1e-3 tolerance.
    PatchRun inside(Generator("SeqMandel", {{1}, {2}, {3}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0.25, 0}, 4,
                              {}, {}, {0, 0, 0, 0}));
    inside.Ticks(2000);
    EXPECT_NEAR(inside.Out(0x10, 0), 0.5, 1e-3);
    EXPECT_EQ(inside.Out(0x10, 3), 0);
    gOpGraph.Clear();
    PatchRun outside(Generator("SeqMandel", {{1}, {2}, {3}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {1, 0}, 4,
                               {}, {}, {0, 0, 0, 0}));
    // With c = 1 the plain iteration runs 1, 2, 5, 26, 677 and overflows a double within these 20
    // ticks, so finite outputs show that divergence is caught.
    outside.Ticks(20);
    EXPECT_EQ(outside.Out(0x10, 0), 1.0);
    EXPECT_EQ(outside.Out(0x10, 3), 1.0);
    EXPECT_TRUE(std::isfinite(outside.Out(0x10, 1)) && std::isfinite(outside.Out(0x10, 2)));
}

TEST(SeqGen, RecamanAndItsRestart)
{
    auto reca = [](double size, int n) {
        PatchRun run(Generator("SeqReca", {{1}, {2}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {size}, 1, {}, {0}));
        return run.Trace(0x10, 0, n);
    };
    EXPECT_EQ(reca(100, 8), (std::vector<double>{1, 3, 6, 2, 7, 13, 20, 12}));
    EXPECT_EQ(reca(4, 8), (std::vector<double>{1, 3, 6, 2, 1, 3, 6, 2}));
    EXPECT_EQ(reca(1e300, 3), (std::vector<double>{1, 3, 6}));
}
