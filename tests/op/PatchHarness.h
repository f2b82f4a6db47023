// Small drivers for operator tests: write patch lines, load a patch as the sound bank prepares
// it, step it, read and poke outputs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/COpGraph.h"
#include "core/COpSys.h"

// The worked values were taken with glibc's maths. Another C library (mingw-w64's, on Windows)
// may round pow, sin, exp and the like differently in the last bits: there a value that went
// through them is compared within this relative error, with glibc exactly.
#if defined(__GLIBC__)
constexpr double kLibmTolerance = 0.0;
#else
constexpr double kLibmTolerance = 1e-12;
#endif
#define EXPECT_LIBM_EQ(actual, expected)                                                           \
    EXPECT_NEAR(actual, expected, ::kLibmTolerance* std::fabs(expected))

namespace test {

// A patch's quit request (COpSys input 0) ends the program with status 0, which ctest would
// count as a pass while the assertions after it never ran. In every test program that includes
// this header the request is counted instead, and it is a failure unless the test expects it.
class QuitWatch {
public:
    static void Expect(bool expected) { State().expected = expected; }
    static int Count() { return State().count; }
    static void Clear() { State() = CState(); }
    // Whether the watch is the handler: an engine that set its own after the watch was
    // installed would end a test at the first quit with status 0, which counts as a pass.
    static bool Active() { return gOpQuitHandler == &OnQuit; }

private:
    struct CState {
        bool expected = false;
        int count = 0;
    };
    static CState& State()
    {
        static CState state;
        return state;
    }
    static void OnQuit()
    {
        ++State().count;
        if (!State().expected)
            ADD_FAILURE() << "the patch asked the program to quit (COpSys input 0), which this "
                             "test does not expect";
    }
    static inline const bool installed = (gOpQuitHandler = &OnQuit, true);
};

struct Slot {
    uint32_t src = 0;  // 0: unconnected
    uint32_t out = 0;
    uint32_t flags = 0;  // 1: optional
};

inline std::string Hex(uint32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", v);
    return buffer;
}

inline std::string Real(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// One patch line: ":COp<key>::id:flags:nIn:slots...:nOut:outs...:nInt:...:nUint:...:nReal:...:\n"
inline std::string OpLine(const std::string& key, uint32_t id, uint32_t flags,
                          const std::vector<Slot>& slots, const std::vector<double>& outs,
                          const std::vector<int32_t>& ints = {},
                          const std::vector<uint32_t>& uints = {},
                          const std::vector<double>& reals = {})
{
    std::string line = ":COp" + key + "::" + Hex(id) + ":" + Hex(flags) + ":" + Hex(slots.size());
    for (const Slot& s : slots)
        line += ":" + Hex(s.src) + ":" + Hex(s.out) + ":" + Hex(s.flags);
    line += ":" + Hex(outs.size());
    for (double v : outs)
        line += ":" + Real(v);
    line += ":" + Hex(ints.size());
    for (int32_t v : ints)
        line += ":" + std::to_string(v);
    line += ":" + Hex(uints.size());
    for (uint32_t v : uints)
        line += ":" + std::to_string(v);
    line += ":" + Hex(reals.size());
    for (double v : reals)
        line += ":" + Real(v);
    return line + ":\n";
}

inline std::string ValueLine(uint32_t id, double value)
{
    return OpLine("Value", id, 12, {}, {value});
}

// Two COpNop taps (ids 0xfff0 and 0xfff1) reading output `out` of operator `src`, then `body`.
inline std::string WithTaps(uint32_t src, uint32_t out, const std::string& body)
{
    return OpLine("Nop", 0xfff0, 0, {{src, out}}, {0}) +
           OpLine("Nop", 0xfff1, 0, {{src, out}}, {0}) + body;
}

// A loaded and prepared patch (Load, ResetAll, UpdateAll).
class PatchRun {
public:
    explicit PatchRun(const std::string& text) : text(text)
    {
        QuitWatch::Clear();
        loaded = gOpGraph.Prepare(this->text.c_str());
        EXPECT_TRUE(loaded) << "line " << gOpGraph.lastError.line << ": "
                            << gOpGraph.lastError.reason << "\n"
                            << text;
    }
    ~PatchRun()
    {
        gOpGraph.Clear();
        QuitWatch::Clear();
    }

    bool Loaded() const { return loaded; }

    std::pair<double, double> Tick() { return gOpGraph.ComputeSample(); }
    void Ticks(int n)
    {
        for (int k = 0; k < n; ++k)
            Tick();
    }

    COp* Op(uint32_t id) const
    {
        COp* op = gOpGraph.Find(id);
        EXPECT_NE(op, nullptr) << "no operator " << std::hex << id;
        return op;
    }
    double Out(uint32_t id, uint32_t k = 0) const { return Op(id)->out[k]; }
    // Sets a constant (a COpValue) between samples: a driver for the slots that read it.
    void Set(uint32_t id, double value) { Op(id)->out[0] = value; }

    // Runs n samples and returns output k of `id` after each.
    std::vector<double> Trace(uint32_t id, uint32_t k, int n)
    {
        std::vector<double> values;
        for (int j = 0; j < n; ++j) {
            Tick();
            values.push_back(Out(id, k));
        }
        return values;
    }

private:
    std::string text;
    bool loaded = false;
};

}  // namespace test
