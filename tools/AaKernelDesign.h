// Design of the 256-tap anti-aliasing kernel (32-fold oversampling) of COpTkFltAA44100.
//
// The kernel is a sinc low-pass with its cutoff at 11025 Hz (a quarter of the output rate, so
// the first zero lies 2F taps from the centre), shaped by a Kaiser window of width parameter
// `beta` reaching zero at `halfWidth` taps from the centre, tilted by exp(-tilt * (d / F)^2),
// and scaled so that its taps sum to 1. The three shape parameters are solved by Newton's
// method so that the centre tap, the outermost tap and the next one take the prescribed values
// of the kernel family that the lower qualities belong to; the same method, given their values,
// rebuilds those kernels to about 1e-4 of their centre tap.
//
// tools/gen-aa-kernel.cpp prints the table; tests/op/osc/osc_aa_test.cpp rebuilds it and compares.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace aa {

struct Shape {
    double beta;
    double halfWidth;  // taps from the centre
    double tilt;
};

struct Targets {
    double centre;
    double first;
    double second;
};

// The values the 256-tap kernel must take, and where the solver starts.
constexpr Targets kTargets32 = {0.02176767798342, -4.17182082302e-17, -4.571660324284e-16};
constexpr Shape kStart32 = {35.3, 129.4, 0.0};

// Modified Bessel function of the first kind, order 0, by its power series.
inline double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 500; ++k) {
        double q = x / (2.0 * k);
        term *= q * q;
        sum += term;
        if (term < 1e-18 * sum)
            break;
    }
    return sum;
}

// All 8F taps, the second half mirrored from the first, summing to 1.
inline std::vector<double> Kernel(unsigned factor, const Shape& s)
{
    const std::size_t n = 8 * factor;
    const double cutoff = 1.0 / (4.0 * factor);  // cycles per oversampled tap
    const double pi = 3.141592653589793;
    std::vector<double> taps(n);
    double sum = 0;
    for (std::size_t i = 0; i < n / 2; ++i) {
        double d = static_cast<double>(i) - (static_cast<double>(n) - 1.0) / 2.0;
        double r = d / s.halfWidth;
        double arg = 1.0 - r * r;
        double window = BesselI0(s.beta * std::sqrt(arg > 0 ? arg : 0.0)) / BesselI0(s.beta);
        double tilt = std::exp(-s.tilt * (d / factor) * (d / factor));
        taps[i] = std::sin(2.0 * pi * cutoff * d) / (pi * d) * window * tilt;
        sum += taps[i];
    }
    sum *= 2.0;
    for (std::size_t i = 0; i < n / 2; ++i) {
        taps[i] /= sum;
        taps[n - 1 - i] = taps[i];
    }
    return taps;
}

// Log-ratios of the three telling taps to their targets; all zero at the solution.
inline std::array<double, 3> Residual(unsigned factor, const Shape& s, const Targets& t)
{
    std::vector<double> k = Kernel(factor, s);
    return {std::log(k[k.size() / 2] / t.centre), std::log(k[0] / t.first),
            std::log(k[1] / t.second)};
}

inline Shape Solve(unsigned factor, const Targets& t, Shape s)
{
    for (int iteration = 0; iteration < 100; ++iteration) {
        std::array<double, 3> r = Residual(factor, s, t);
        if (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) < 1e-15)
            break;
        // Jacobian by forward differences, then Gaussian elimination with pivoting.
        double m[3][4];
        for (int j = 0; j < 3; ++j) {
            Shape p = s;
            double* x = j == 0 ? &p.beta : j == 1 ? &p.halfWidth : &p.tilt;
            double h = 1e-6 * (std::fabs(*x) > 1 ? std::fabs(*x) : 1.0);
            *x += h;
            std::array<double, 3> rp = Residual(factor, p, t);
            for (int i = 0; i < 3; ++i)
                m[i][j] = (rp[i] - r[i]) / h;
        }
        for (int i = 0; i < 3; ++i)
            m[i][3] = r[i];
        for (int c = 0; c < 3; ++c) {
            int pivot = c;
            for (int i = c + 1; i < 3; ++i)
                if (std::fabs(m[i][c]) > std::fabs(m[pivot][c]))
                    pivot = i;
            for (int k = 0; k < 4; ++k)
                std::swap(m[c][k], m[pivot][k]);
            for (int i = 0; i < 3; ++i) {
                if (i == c)
                    continue;
                double f = m[i][c] / m[c][c];
                for (int k = c; k < 4; ++k)
                    m[i][k] -= f * m[c][k];
            }
        }
        s.beta -= m[0][3] / m[0][0];
        s.halfWidth -= m[1][3] / m[1][1];
        s.tilt -= m[2][3] / m[2][2];
    }
    return s;
}

inline std::vector<double> Kernel256()
{
    return Kernel(32, Solve(32, kTargets32, kStart32));
}

}  // namespace aa
