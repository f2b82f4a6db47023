// The number-sequence generators.
#include <cmath>
#include <tuple>

#include "PatchHarness.h"

using namespace test;

namespace {

// Constant 0x1 = trigger (1), further constants from 0x2 on, the generator as 0x10.
std::string Generator(const std::string& key, const std::vector<Slot>& slots,
                      const std::vector<double>& constants, size_t outputs = 1,
                      const std::vector<int32_t>& ints = {},
                      const std::vector<uint32_t>& uints = {},
                      const std::vector<double>& reals = {})
{
    std::string body = ValueLine(0x1, 1);
    // Constant k gets the id 0x2 + k, so the slots {2}, {3} and {4} in the tests read
    // constants[0], [1] and [2]. A slot of {0, 0, 1} is left unconnected.
    for (size_t k = 0; k < constants.size(); ++k)
        body += ValueLine(0x2 + uint32_t(k), constants[k]);
    return WithTaps(
        0x10, 0,
        body + OpLine(key, 0x10, 0, slots, std::vector<double>(outputs, 0), ints, uints, reals));
}

}  // namespace

TEST(SeqGen, FibonacciAndLucas)
{
    // With nothing but the trigger connected, the two ints 0 and 1 seed the sequence. The first
    // output is the second seed, then come the sums: 1, 0 + 1 = 1, 1 + 1 = 2.
    PatchRun fibo(Generator("SeqFibo", {{1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {}, 1, {0, 1}));
    EXPECT_EQ(fibo.Trace(0x10, 0, 7), (std::vector<double>{1, 1, 2, 3, 5, 8, 13}));
    // Both patches use the ids 0x1 and 0x10 in the one global graph, and the first run is still in
    // scope, so the graph is emptied before the second is built.
    gOpGraph.Clear();
    // The connected seeds 2 and 1 win over the ints 0 and 1. The 2 itself is not output: 1, 2 + 1
    // = 3, 1 + 3 = 4.
    PatchRun lucas(Generator("SeqFibo", {{1}, {2, 0, 1}, {3, 0, 1}, {0, 0, 1}}, {2, 1}, 1, {0, 1}));
    EXPECT_EQ(lucas.Trace(0x10, 0, 5), (std::vector<double>{1, 3, 4, 7, 11}));
}

TEST(SeqGen, FibonacciWrapsAt32Bits)
{
    PatchRun run(
        Generator("SeqFibo", {{1}, {2, 0, 1}, {3, 0, 1}, {0, 0, 1}}, {2147483647, 1}, 1, {0, 1}));
    // The second output is 2147483647 + 1, which wraps to the lowest signed 32-bit value.
    EXPECT_EQ(run.Trace(0x10, 0, 2), (std::vector<double>{1, -2147483648.0}));
}

TEST(SeqGen, PrimesFromAStartIndex)
{
    // slots: trigger, start (0x2), size (0x3)
    PatchRun run(Generator("SeqPrime", {{1}, {2}, {3}, {0, 0, 1}}, {2, 5}, 1, {}, {0}));
    // The first pass runs from index 0 through all five primes. The start index 2 counts only from
    // the restart on, which is why 5, 7, 11 repeats.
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
    // Unlike Clear, ResetAll keeps the patch, so the same run goes on. After it the next tick
    // takes the start index instead of index 0.
    gOpGraph.ResetAll();
    run.Tick();
    EXPECT_EQ(run.Out(0x10), 180503);  // the 16384th prime
    // Each of these sizes leaves a table holding just the prime 2, so the huge start index lands
    // on index 0.
    for (double size : {double(NAN), 1.0, -0.4}) {
        run.Set(0x3, size);
        run.Tick();
        EXPECT_EQ(run.Out(0x10), 2) << size;
    }
}

TEST(SeqGen, MandelbrotConvergesOrFlagsDivergence)
{
    PatchRun inside(Generator("SeqMandel", {{1}, {2}, {3}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                              {0.25, 0}, 4, {}, {}, {0, 0, 0, 0}));
    // For c = 0.25 the iteration z * z + c creeps towards its double fixed point 0.5 with an error
    // of about 1 / n. After 2000 ticks that is roughly 0.0005, inside the tolerance; far fewer
    // ticks would miss it.
    inside.Ticks(2000);
    EXPECT_NEAR(inside.Out(0x10, 0), 0.5, 1e-3);
    EXPECT_EQ(inside.Out(0x10, 3), 0);
    gOpGraph.Clear();
    PatchRun outside(Generator("SeqMandel", {{1}, {2}, {3}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                               {1, 0}, 4, {}, {}, {0, 0, 0, 0}));
    // For c = 1 the values go 1, 2, 5, 26 and would overflow a double within these 20 ticks, so
    // the finite check below covers the divergence handling.
    outside.Ticks(20);
    EXPECT_EQ(outside.Out(0x10, 0), 1.0);
    EXPECT_EQ(outside.Out(0x10, 3), 1.0);
    EXPECT_TRUE(std::isfinite(outside.Out(0x10, 1)) && std::isfinite(outside.Out(0x10, 2)));
}

TEST(SeqGen, RecamanAndItsRestart)
{
    auto reca = [](double size, int n) {
        PatchRun run(
            Generator("SeqReca", {{1}, {2}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {size}, 1, {}, {0}));
        return run.Trace(0x10, 0, n);
    };
    // Step n subtracts n unless the result is not positive or was already visited, and adds n
    // otherwise: 6 - 4 = 2, but 7 - 6 = 1 is taken, so 13 follows.
    EXPECT_EQ(reca(100, 8), (std::vector<double>{1, 3, 6, 2, 7, 13, 20, 12}));
    // A size of 4 restarts the sequence after four terms.
    EXPECT_EQ(reca(4, 8), (std::vector<double>{1, 3, 6, 2, 1, 3, 6, 2}));
    EXPECT_EQ(reca(1e300, 3), (std::vector<double>{1, 3, 6}));
}

namespace {

// Cell1D 0x10: trigger 0x1, width 0x2, states 0x3, radius 0x4.
std::string Cell1D(double width, double states, double radius)
{
    return Generator("SeqCell1D", {{1}, {2}, {3}, {4}, {0, 0, 1}, {0, 0, 1}},
                     {width, states, radius}, 1, {40692, 40692, 2147483399});
}

}  // namespace

TEST(SeqGen, CellularAutomatonWithOneStateIsSilent)
{
    PatchRun run(Cell1D(3, 1, 1));
    for (double v : run.Trace(0x10, 0, 30))
        EXPECT_EQ(v, 0);
}

TEST(SeqGen, CellularAutomatonPlaysItsFirstRowFromTheSeed)
{
    // The first row does not depend on the random rule: two runs agree on it.
    std::vector<double> rows[2];
    for (auto& row : rows) {
        PatchRun run(Cell1D(8, 4, 1));
        // Eight values are exactly one row at width 8. A ninth would come from the random rule and
        // could differ between the runs.
        row = run.Trace(0x10, 0, 8);
        for (double v : row)
            EXPECT_TRUE(v >= 0 && v < 4 && v == std::floor(v));
    }
    EXPECT_EQ(rows[0], rows[1]);
}

TEST(SeqGen, CellularAutomatonSizesFromHugeSignalsAreLimited)
{
    // The element type is deduced from the entry that names std::tuple; the plain braced entries
    // rely on it.
    for (auto [width, states, radius] : {std::tuple{1e300, 1e300, 1e300},
                                         {-5.0, 2.0, 1e9},
                                         {double(NAN), double(NAN), double(NAN)},
                                         {4.0, 3.0, 2e9}}) {
        PatchRun run(Cell1D(width, states, radius));
        for (double v : run.Trace(0x10, 0, 70))
            EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 100);
    }
}

TEST(SeqGen, OneBallFlagsOnlyAtTheRightWall)
{
    // Slots: trigger, restitution 0x2; the ball's velocity comes from the seed.
    PatchRun run(Generator("SeqColl1D", {{1}, {2}, {0, 0, 1}, {0, 0, 1}}, {1}, 2,
                           {40692, 40692, 2147483399}));
    int hits = 0;
    for (int k = 0; k < 20000; ++k) {
        run.Tick();
        double flag = run.Out(0x10, 0);
        ASSERT_TRUE(flag == 0 || flag == 1);
        hits += flag == 1;
        ASSERT_EQ(run.Out(0x10, 1), 0);
    }
    // Without this check a generator that never flags would pass the loop.
    EXPECT_GT(hits, 0);
}

TEST(SeqGen, BallsFollowTheOutputCount)
{
    // Built by hand because Generator passes 0 as the third OpLine argument. Eight outputs make
    // four balls with two each: ball 3 has its flag at output 6 and its index at output 7.
    PatchRun run(WithTaps(0x10, 0,
                          ValueLine(0x1, 1) + ValueLine(0x2, 1) +
                              OpLine("SeqColl1D", 0x10, 2, {{1}, {2}, {0, 0, 1}, {0, 0, 1}},
                                     std::vector<double>(8, 0), {40692, 40692, 2147483399})));
    std::vector<int> hitsPerBall(4, 0);
    for (int k = 0; k < 5000; ++k) {
        run.Tick();
        for (int i = 0; i < 4; ++i)
            if (run.Out(0x10, 2 * i) == 1) {
                ++hitsPerBall[i];
                // The index is compared only on ticks where that ball's flag is 1.
                EXPECT_EQ(run.Out(0x10, 2 * i + 1), i);
            }
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(hitsPerBall[i], 0) << i;
}
