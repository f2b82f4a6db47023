// n samples of a two-pole recursion y = ff - a1 y1 - a2 y2 with its coefficients held, where
// ff is the class's own feed-forward sum of x, x1 and x2: the sums over the array first, each
// in the class's order, then the feedback sample after sample. Used by COpFltHighLow and
// COpFltBiquad.
#pragma once

#include <cstdint>

#include "core/COpTkLanes.h"

struct COpTkTwoPole {
    // History
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    // ff(x, x1, x2) with doubles or op::Lanes2.
    template <class FF>
    void Run(const double* x, double* y, uint32_t n, double a1, double a2, FF ff)
    {
        y[0] = ff(x[0], x1, x2);
        if (n > 1)
            y[1] = ff(x[1], x[0], x1);
        if (n > 2)
            op::Elementwise(n - 2, [x, y, ff](uint32_t i, auto lanes) {
                using L = decltype(lanes);
                op::StoreLanes(y + i + 2, ff(op::LoadLanes<L>(x + i + 2),
                                             op::LoadLanes<L>(x + i + 1), op::LoadLanes<L>(x + i)));
            });

        double p1 = y1, p2 = y2;
        for (uint32_t i = 0; i < n; ++i) {
            double v = y[i] - a1 * p1 - a2 * p2;
            p2 = p1;
            p1 = v;
            y[i] = v;
        }
        y1 = p1;
        y2 = p2;
        x2 = n > 1 ? x[n - 2] : x1;
        x1 = x[n - 1];
    }
};
