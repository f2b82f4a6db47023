// A curve run several steps at once against the same curve stepped one Next() at a time: the
// same bits in every value and the same state after every stretch, restarted now and then.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "env/COpTkEnv2Exp.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Setup()'s inputs: duration, attack fraction, attack and decay curvature.
struct CCurve {
    double duration, attack, curvature1, curvature2;
};

}  // namespace

TEST(EnvRun, Env2ExpRunsAsItsSteps)
{
    const CCurve curves[] = {
        {22050, 0.02, 0.5, 4},  // the voice bank's
        {90, 0.3, -3, 2},  // a falling attack
        {40, 0, 1, 1},  // no attack
        {40, 1, 2, 0},  // no decay
        {0.5, 1, 1, 1},  // attacks rounded past the whole curve: no step
        {1.5, 1, 1, 1},  // one step of an attack of two
        {2.5, 1, 2, 1},  // two steps of an attack of three
        {1.5, 0.9, 1, 1},  // one step of each
        {0, 0.5, 1, 1},  // no step at all
        {1, 0.5, 0, 0},  // one step, flat curvatures
        {2, 0.5, 800, -800},  // steep curvatures
        {7, 0.999, 3, 17},  // an attack rounded to the whole curve
        {-3, 0.5, 1, 1},  // a negative duration
        {kInf, 0.5, 1, 1},  // the longest curve
        {kNaN, 0.5, 1, 1},  // no duration
        {200, 0.5, kNaN, 1e-17},  // no attack curvature, a tiny decay one
    };
    std::mt19937 rng(29);
    for (const CCurve& curve : curves) {
        SCOPED_TRACE(::testing::Message()
                     << "duration " << curve.duration << " attack " << curve.attack
                     << " curvatures " << curve.curvature1 << ", " << curve.curvature2);
        COpTkEnv2Exp<double> stepped;
        stepped.Setup(curve.duration, curve.attack, curve.curvature1, curve.curvature2);
        COpTkEnv2Exp<double> run = stepped;
        std::vector<double> values(64);
        for (int stretch = 0; stretch < 300; ++stretch) {
            if (rng() % 16 == 0) {
                for (COpTkEnv2Exp<double>* shape : {&stepped, &run}) {
                    shape->Start();
                    shape->active = 1;
                }
            }
            const uint32_t n = 1 + rng() % 64;
            run.Run(values.data(), n);
            for (uint32_t i = 0; i < n; ++i) {
                const double expected = stepped.Next();
                ASSERT_TRUE(SameBits(values[i], expected))
                    << "stretch " << stretch << " step " << i << ": " << values[i] << " for "
                    << expected;
            }
            ASSERT_TRUE(SameBits(run.value, stepped.value) && SameBits(run.g, stepped.g));
            ASSERT_EQ(run.counter, stepped.counter);
            ASSERT_EQ(run.active, stepped.active);
        }
    }
}
