// The delay line's run over many samples against its reads and writes one sample at a time.
#include <gtest/gtest.h>

#include <vector>

#include "delay/COpTkDelayLine.h"

TEST(DelayLine, RunGivesWhatReadsAndWritesOneByOneGive)
{
    // A ring of 7 whose runs wrap both places anywhere, every delay from the newest value to the
    // oldest, each value written a function of the one read.
    constexpr uint32_t kSize = 7;
    auto next = [](uint32_t i, double read) { return read * 0.5 + double(i + 1); };
    for (int32_t delay = 0; delay < int32_t(kSize); ++delay)
        for (uint32_t start = 0; start < kSize; ++start)
            for (uint32_t n : {1u, 3u, 6u, 7u, 8u, 20u}) {
                COpTkDelayLine<kSize> one, run;
                for (COpTkDelayLine<kSize>* line : {&one, &run}) {
                    line->delay = delay;
                    for (uint32_t k = 0; k < start; ++k)
                        line->Write(double(k) - 10);
                }
                std::vector<double> reads, runReads;
                for (uint32_t i = 0; i < n; ++i) {
                    const double read = one.ReadInt();
                    reads.push_back(read);
                    one.Write(next(i, read));
                }
                run.Run(n, [&](uint32_t i, double read) {
                    runReads.push_back(read);
                    return next(i, read);
                });
                const auto name = ::testing::Message()
                                  << "delay " << delay << ", start " << start << ", n " << n;
                EXPECT_EQ(runReads, reads) << name;
                EXPECT_EQ(run.write, one.write) << name;
                for (uint32_t k = 0; k < kSize; ++k)
                    EXPECT_EQ(run.buffer[k], one.buffer[k]) << name << ", slot " << k;
                EXPECT_EQ(run.ReadInt(), one.ReadInt()) << name;
            }
}
