// Helpers shared by the filter classes.
#pragma once

#include <cmath>

namespace op {

// A design whose arithmetic overflows or divides by zero (a biquad at 0 Hz, an all-pass with
// d = -1, ...) would put an infinity or a NaN into every later sample. The filters commit a
// new coefficient set only when all of it is finite and otherwise keep the set they had.
template <class... T>
bool FltFinite(T... values)
{
    return (std::isfinite(values) && ...);
}

}  // namespace op
