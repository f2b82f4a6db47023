// A real-input radix-2 transform of length N = 2^m, held by value in the spectral operators.
//
// Spectrum layout, for X_k = sum_n x_n e^(-2 pi i k n / N):
//   f[0 .. N/2]            Re X_0 ... Re X_(N/2)
//   f[N/2 + k], 0 < k < N/2   -Im X_k
// Inverse() undoes Forward() without scaling: Inverse(Forward(x)) = N x; Rescale() divides by N.
//
// It runs as a complex iterative transform over a bit-reversed copy. The twiddles at the
// quarter and eighth turns are exact (0, +-1, +-sqrt(2)/2), so short blocks reproduce the
// textbook butterflies to the bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

template <class T>
class COpTkFFT {
public:
    virtual ~COpTkFFT() = default;

    // N must be a power of two (1, 2, 4, ...); the tables and the work buffer are built here.
    void Init(uint32_t length)
    {
        n = length;
        m = static_cast<uint32_t>(
            std::floor(std::log(static_cast<double>(n)) / std::log(2.0) + 0.5));
        bitReversed.assign(n, 0);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t r = 0;
            for (uint32_t b = 0; b < m; ++b)
                r |= ((i >> b) & 1u) << (m - 1 - b);
            bitReversed[i] = r;
        }
        cosTable.assign(n / 2, 0);
        sinTable.assign(n / 2, 0);
        for (uint32_t k = 0; k < n / 2; ++k)
            Twiddle(k, cosTable[k], sinTable[k]);
        re.assign(n, 0);
        im.assign(n, 0);
    }

    uint32_t Length() const { return n; }

    void Forward(const T* x, T* f)
    {
        for (uint32_t i = 0; i < n; ++i) {
            re[i] = x[bitReversed[i]];
            im[i] = 0;
        }
        // With the conjugate twiddles im[k] is -Im X_k itself: negating afterwards would turn
        // every zero entry into -0.
        Butterflies(+1);
        for (uint32_t k = 0; k <= n / 2 && k < n; ++k)
            f[k] = re[k];
        for (uint32_t k = 1; k < n / 2; ++k)
            f[n / 2 + k] = im[k];
    }

    void Inverse(const T* f, T* x)
    {
        if (n == 1) {
            x[0] = f[0];
            return;
        }
        // Rebuild the full Hermitian spectrum, bit-reversed, then transform with +i.
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t k = bitReversed[i];
            if (k == 0 || k == n / 2) {
                re[i] = f[k];
                im[i] = 0;
            } else if (k < n / 2) {
                re[i] = f[k];
                im[i] = -f[n / 2 + k];
            } else {
                re[i] = f[n - k];
                im[i] = f[n / 2 + (n - k)];
            }
        }
        Butterflies(+1);
        for (uint32_t i = 0; i < n; ++i)
            x[i] = re[i];
    }

    void Rescale(T* x) const
    {
        const T scale = T(1) / T(n);
        for (uint32_t i = n; i-- > 0;)
            x[i] *= scale;
    }

private:
    // e^(-2 pi i k / N) = cos - i sin; sin is stored with its own sign.
    void Twiddle(uint32_t k, T& c, T& s) const
    {
        const T half = std::sqrt(T(2)) * T(0.5);
        const uint64_t k8 = 8ull * k;
        if (k == 0) {
            c = 1, s = 0;
        } else if (k8 == 2ull * n) {
            c = 0, s = 1;
        } else if (k8 == uint64_t(n)) {
            c = half, s = half;
        } else if (k8 == 3ull * n) {
            c = -half, s = half;
        } else {
            const double angle = 6.283185307179586 * double(k) / double(n);
            c = std::cos(angle), s = std::sin(angle);
        }
    }

    // sign -1: forward (e^-i...), +1: inverse.
    void Butterflies(int sign)
    {
        for (uint32_t half = 1; half < n; half *= 2) {
            const uint32_t stride = n / (2 * half);
            for (uint32_t start = 0; start < n; start += 2 * half) {
                for (uint32_t j = 0; j < half; ++j) {
                    const T wr = cosTable[j * stride];
                    const T wi = sign < 0 ? -sinTable[j * stride] : sinTable[j * stride];
                    const uint32_t a = start + j, b = a + half;
                    const T tr = wr * re[b] - wi * im[b];
                    const T ti = wr * im[b] + wi * re[b];
                    re[b] = re[a] - tr;
                    im[b] = im[a] - ti;
                    re[a] = re[a] + tr;
                    im[a] = im[a] + ti;
                }
            }
        }
    }

    std::vector<uint32_t> bitReversed;
    std::vector<T> cosTable, sinTable;
    uint32_t n = 0;
    uint32_t m = 0;
    std::vector<T> re, im;
};
