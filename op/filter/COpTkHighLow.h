// Coefficients of the resonant two-pole low-pass / high-pass: a bilinear design from cutoff
// (Hz) and resonance. The third feed-forward coefficient equals b0. Used by COpFltHighLow and
// by the percussion voice, each with its own history.
#pragma once

#include <cmath>

#include "core/COpConst.h"
#include "filter/COpFlt.h"

struct COpTkHighLow {
    // Coefficients
    double b0 = 0;
    double b1 = 0;
    double a1 = 0;
    double a2 = 0;

    // A set that is not finite (a cutoff so small that u² overflows, a NaN) is dropped and the
    // previous one kept.
    void Design(double f, double q, bool highPass)
    {
        double F = std::fabs(f);
        double d = 1 - std::fabs(q);
        double n, c1, c2, c3;
        if (highPass) {
            double t = std::tan(op::kPi * F * op::kSamplePeriod);
            n = 1 / ((d * t + 1) + t * t);
            c1 = -2 * n;
            c2 = 2 * (t * t - 1) * n;
            c3 = ((1 - d * t) + t * t) * n;
        } else {
            if (F == 0)
                F = 1e-12;
            double u = 1 / std::tan(op::kPi * F * op::kSamplePeriod);
            n = 1 / ((d * u + 1) + u * u);
            c1 = 2 * n;
            c2 = 2 * (1 - u * u) * n;
            c3 = ((1 - d * u) + u * u) * n;
        }
        if (!op::FltFinite(n, c1, c2, c3))
            return;
        b0 = n;
        b1 = c1;
        a1 = c2;
        a2 = c3;
    }
};
