// A ring of doubles with one write position and one configured delay, the history of the
// delay-line operators. Two forms: COpTkDelayLine<> on the heap, whose capacity follows the delay,
// and COpTkDelayLine<N>, a ring of N values inside the object.
//
// Read before Write: after Write of x[n-1], ReadInt() returns x[n-1-delay]; SetDelayInt(D) with
// D >= 1 thus gives x[n-D], and D below 0.5 in magnitude one sample.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace op {

// Longest delay, and longest Buffer table, a patch can ask for: 2^20 samples (23.8 s). A length
// read from a signal can be any double; longer ones are held here so that a patch cannot exhaust
// memory. A heap line reserves room for this much plus its slack when it is built, untouched
// (so not resident) until a delay uses it, and never allocates afterwards.
constexpr uint32_t kMaxDelay = 1u << 20;
constexpr uint32_t kMaxLineCapacity = kMaxDelay + 257;

// |Round(v)| as a length in samples, at most kMaxDelay. NaN gives 0.
inline uint32_t RoundLength(double v)
{
    double a = std::fabs(std::round(v));
    if (!(a == a))
        return 0;
    return static_cast<uint32_t>(std::min(a, static_cast<double>(kMaxDelay)));
}

}  // namespace op

template <uint32_t kFixed = 0>
class COpTkDelayLine {
public:
    static constexpr bool kHeap = kFixed == 0;

    COpTkDelayLine()
    {
        if constexpr (kHeap)
            buffer = std::make_unique_for_overwrite<double[]>(op::kMaxLineCapacity);
    }
    COpTkDelayLine(const COpTkDelayLine&) = delete;
    COpTkDelayLine& operator=(const COpTkDelayLine&) = delete;

    void CopyFrom(const COpTkDelayLine& other)
    {
        if constexpr (kHeap)
            Resize(other.capacity);
        std::copy_n(&other.buffer[0], capacity, &buffer[0]);
        count = other.count;
        write = other.write;
        delay = other.delay;
        fraction = other.fraction;
    }

    // Old contents are lost; the write index stays where it is, except that one left beyond a
    // shrunk ring is put where the next Write wraps to 0 anyway.
    void Resize(uint32_t n) requires kHeap
    {
        n = std::min(n, op::kMaxLineCapacity);
        if (n == capacity)
            return;
        std::fill_n(&buffer[0], n, 0.0);
        capacity = n;
        count = std::min(count, n);
        if (n > 0 && write >= static_cast<int32_t>(n))
            write = static_cast<int32_t>(n) - 1;
        if (n > 0 && delay >= static_cast<int32_t>(n))
            delay = static_cast<int32_t>(n) - 1;
    }

    void SetDelayInt(double d) requires kHeap
    {
        uint32_t n = op::RoundLength(d);
        if (n > capacity)
            Resize(n + 256);
        delay = n == 0 ? 0 : static_cast<int32_t>(n) - 1;
    }

    void SetDelayFrac(double d) requires kHeap
    {
        double a = std::fabs(d);
        if (!(a == a))
            a = 0;
        a = std::min(a, static_cast<double>(op::kMaxDelay));
        double whole;
        fraction = std::modf(a, &whole);
        uint32_t i = static_cast<uint32_t>(whole);
        if (i >= capacity)
            Resize(i + 257);
        delay = i == 0 ? 0 : static_cast<int32_t>(i) - 1;
    }

    void Clear()
    {
        std::fill_n(&buffer[0], capacity, 0.0);
        write = 0;
    }

    double ReadInt() const
    {
        if (capacity == 0)
            return 0;
        return buffer[ReadIndex()];
    }

    double ReadFrac() const
    {
        if (capacity == 0)
            return 0;
        int32_t r = ReadIndex();
        int32_t s = r - 1 < 0 ? static_cast<int32_t>(capacity) - 1 : r - 1;
        return buffer[r] + (buffer[s] - buffer[r]) * fraction;
    }

    void Write(double x)
    {
        if (capacity == 0)
            return;
        write = write + 1;
        if (write >= static_cast<int32_t>(capacity))
            write = 0;
        buffer[write] = x;
    }

    // n samples of ReadInt() and then Write(f(i, value read)), one after the other, the ring's
    // places kept in registers over the run.
    template <class F>
    void Run(uint32_t n, F f)
    {
        if (capacity == 0) {
            for (uint32_t i = 0; i < n; ++i)
                f(i, 0.0);
            return;
        }
        // In stretches where neither place wraps; with a delay of 0 each read is the value
        // written just before it.
        const uint32_t size = capacity;
        uint32_t w = static_cast<uint32_t>(write) + 1 == size ? 0 : write + 1;
        uint32_t r = static_cast<uint32_t>(ReadIndex());
        for (uint32_t i = 0; i < n;) {
            const uint32_t stretch = std::min({n - i, size - w, size - r});
            double* to = &buffer[w];
            const double* from = &buffer[r];
            for (uint32_t k = 0; k < stretch; ++k)
                to[k] = f(i + k, from[k]);
            i += stretch;
            w = w + stretch == size ? 0 : w + stretch;
            r = r + stretch == size ? 0 : r + stretch;
        }
        write = static_cast<int32_t>(w == 0 ? size - 1 : w - 1);
    }

    // A tap t samples back from the newest value (1 + Round(t) ticks old), never beyond the delay.
    double ReadTapInt(double t) const { return ReadTapWhole(TapSamples(t)); }

    // ReadTapInt in two steps, for a reader that keeps the first while its tap stays.
    static int64_t TapSamples(double t) { return TapWhole(std::round(t)); }
    double ReadTapWhole(int64_t n) const
    {
        if (capacity == 0)
            return 0;
        if (std::llabs(n) > delay)
            n = delay;
        return buffer[TapIndex(n)];
    }

    // As ReadTapInt, mixing the tap's two neighbours by its fraction (signs as t's).
    double ReadTapFrac(double t) const
    {
        if (capacity == 0)
            return 0;
        double whole;
        double phi = std::modf(TapClamp(t), &whole);
        int64_t i = TapWhole(whole);
        if (i > delay) {
            i = delay;
            phi = fraction;
        }
        int64_t r = TapIndex(i);
        int64_t s = r - 1 < 0 ? capacity - 1 : r - 1;
        return buffer[r] + (buffer[s] - buffer[r]) * phi;
    }

    // Data
    std::conditional_t<kHeap, std::unique_ptr<double[]>, std::array<double, kFixed>> buffer{};
    uint32_t capacity = kFixed;
    uint32_t count = kFixed;  // kept at most capacity; a Buffer's table length
    int32_t write = 0;  // index of the newest value
    int32_t delay = 0;  // configured delay minus one
    double fraction = 0;

private:
    // delay < capacity and 0 <= write < capacity hold, so one wrap suffices.
    int32_t ReadIndex() const
    {
        int32_t r = write - delay;
        if (r < 0)
            r += static_cast<int32_t>(capacity);
        return r;
    }

    // Taps far beyond any ring only choose which old value is read; they are held within 2^40 so
    // that the index arithmetic stays exact. NaN reads the newest value.
    static double TapClamp(double t)
    {
        if (!(t == t))
            return 0;
        return std::clamp(t, -1099511627776.0, 1099511627776.0);
    }
    static int64_t TapWhole(double t) { return static_cast<int64_t>(TapClamp(t)); }

    int64_t TapIndex(int64_t n) const
    {
        int64_t size = capacity;
        int64_t r = write - n;
        if (std::llabs(r) >= size)
            r = r % size;
        if (r < 0)
            r += size;
        return r;
    }
};
