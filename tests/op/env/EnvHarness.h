// Drivers for the envelope tests: an envelope fed by constants, fired by a one-sample trigger.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "PatchHarness.h"

namespace test {

struct EnvLayout {
    const char* key;
    uint32_t slots;
    uint32_t outs;
    uint32_t uints;
    uint32_t reals;
};

inline constexpr EnvLayout kEnvLayouts[] = {
    {"Env1Exp", 6, 2, 2, 2},    {"Env1Lin", 5, 2, 2, 4}, {"Env1Sin", 6, 2, 2, 3},
    {"Env1Bzr", 6, 2, 2, 2},    {"Env2Exp", 5, 1, 2, 6}, {"Env2Lin", 3, 1, 2, 3},
    {"Env2Sin", 5, 1, 2, 8},    {"Env2Bzr", 5, 1, 2, 6}, {"EnvAdsr", 9, 1, 0, 0},
    {"EnvGlider", 3, 2, 7, 10},
};

inline const EnvLayout& Layout(const std::string& key)
{
    for (const EnvLayout& layout : kEnvLayouts)
        if (key == layout.key)
            return layout;
    ADD_FAILURE() << "no layout for " << key;
    return kEnvLayouts[0];
}

constexpr uint32_t kEnv = 0x10;

// Envelope `key` as operator 0x10 whose first inputs.size() slots read constants 0x1, 0x2, ...
// (slot k from 0x(k+1)); the remaining slots are left unconnected and optional. All settings 0.
inline std::string EnvPatch(const std::string& key, const std::vector<double>& inputs)
{
    const EnvLayout& layout = Layout(key);
    std::string body;
    std::vector<Slot> slots;
    for (size_t k = 0; k < layout.slots; ++k) {
        if (k < inputs.size()) {
            body += ValueLine(static_cast<uint32_t>(k + 1), inputs[k]);
            slots.push_back({static_cast<uint32_t>(k + 1), 0, 0});
        } else {
            slots.push_back({0, 0, 1});
        }
    }
    body += OpLine(key, kEnv, 0, slots, std::vector<double>(layout.outs, 0.0), {},
                   std::vector<uint32_t>(layout.uints, 0), std::vector<double>(layout.reals, 0.0));
    return WithTaps(kEnv, 0, body);
}

// Fires the trigger constant `trigger` for one sample and returns n samples of output k of the
// envelope, the trigger's own sample first.
inline std::vector<double> Fire(PatchRun& run, int n, uint32_t k = 0, uint32_t trigger = 0x1)
{
    run.Set(trigger, 1);
    run.Tick();
    run.Set(trigger, 0);
    std::vector<double> values{run.Out(kEnv, k)};
    std::vector<double> rest = run.Trace(kEnv, k, n - 1);
    values.insert(values.end(), rest.begin(), rest.end());
    return values;
}

inline bool AllFinite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace test
