// Element-wise loops over a block's arrays, two samples at a time. Each lane does the IEEE
// operation the scalar code does, so every sample's bits are those of one sample at a time
// (-ffp-contract=off keeps products and sums apart); only the number of instructions falls.
#pragma once

#include <cstdint>
#include <cstring>

namespace op {

using Lanes2 = double __attribute__((vector_size(16)));

// L is double or Lanes2.
template <class L>
inline L LoadLanes(const double* p)
{
    L v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class L>
inline void StoreLanes(double* p, L v)
{
    std::memcpy(p, &v, sizeof v);
}

// f(i, lanes) for i = 0, 2, 4, ... with a Lanes2, then for an odd last i with a double: f loads
// and stores through LoadLanes<decltype(lanes)> and StoreLanes.
template <class F>
inline void Elementwise(uint32_t n, F f)
{
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2)
        f(i, Lanes2{});
    if (i < n)
        f(i, 0.0);
}

}  // namespace op
