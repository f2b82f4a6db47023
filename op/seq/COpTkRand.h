// L'Ecuyer's combination of two multiplicative congruential generators, each advanced with
// Schrage's method on 32-bit signed integers, and the draw of the seeded random sources: an
// optional three-stage pink filter and a one-pole smoother.
#pragma once

#include <cstdint>

struct COpTkRand {
    static constexpr int32_t kModulus1 = 2147483563;
    static constexpr int32_t kModulus2 = 2147483399;

    // Restarts from a seed. state2 starts at its own modulus, so its first step takes it to 0,
    // where it stays: the draws follow state1 alone, and the stored sounds depend on that.
    void Start(int32_t seed)
    {
        state1 = seed;
        state2 = kModulus2;
        y1 = 0.18360870185628544;
        y2 = 0.7099011097743606;
        y3 = 0.5050901862937007;
        m = 0.48846372010208033;
    }

    // Both products stay within 32 bits for any state, so no step overflows.
    double Next()
    {
        state1 = 40014 * (state1 % 53668) - 12211 * (state1 / 53668);
        if (state1 < 0)
            state1 += kModulus1;
        // 0 is the second generator's fixed point, where a fresh start leaves it.
        if (state2 != 0) {
            state2 = 40692 * (state2 % 52774) - 3791 * (state2 / 52774);
            if (state2 < 0)
                state2 += kModulus2;
        }
        int32_t z = state1 - state2;
        if (z < 1)
            z += 2147483562;
        return z * 4.65661305956e-10;
    }

    // A value around [-1, 1]; mode 1 filters three draws, p in [0, 1] smooths the result.
    double Draw(uint32_t mode, double p)
    {
        double u = Next();
        double r;
        if (mode == 1) {
            y1 = u + 0.319 * (y1 - u);
            double u1 = Next();
            y2 = u1 + 0.7756 * (y2 - u1);
            double u2 = Next();
            y3 = u2 + 0.9613 * (y3 - u2);
            r = 3.3 * (0.02109238 * y1 + 0.07113478 * y2 + 0.68873558 * y3) - 0.78096274;
        } else {
            r = u;
        }
        m = (1 - p) * r + p * m;
        return 2 * m - 1;
    }

    // Generator
    int32_t state1 = 40692;
    int32_t state2 = kModulus2;

    // Filter
    double y1 = 0.18360870185628544;
    double y2 = 0.7099011097743606;
    double y3 = 0.5050901862937007;
    double m = 0.48846372010208033;
};
