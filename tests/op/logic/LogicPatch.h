// Drivers shared by the logic and routing tests: the operator under test is 0x10, constants
// start at 0x1.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PatchHarness.h"

namespace test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::string Patch(const std::string& body, uint32_t out = 0)
{
    return WithTaps(0x10, out, body);
}

// A tick counter (0, 1, 2, ... each time it is computed): shows whether a slot was pulled.
inline std::string Counter(uint32_t id)
{
    return OpLine("Accum", id, 0, {{0, 0, 1}, {0, 0, 1}}, {0}, {}, {0}, {0});
}

inline std::vector<double> Outs(const PatchRun& run, uint32_t id, uint32_t first, uint32_t end)
{
    const double* out = run.Op(id)->out.get();
    return std::vector<double>(out + first, out + end);
}

}  // namespace test
