// vornik-patch driven as a user drives it: arguments in, exit status and text out.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;

using Result = test::CToolResult;
using test::Slurp;

class PatchTool : public test::CToolTest {
protected:
    Result Run(const std::string& args, const std::string& input = "")
    {
        return RunTool({}, args, input);
    }
};

// Each byte is xored in and the sum multiplied, wrapping modulo 2^64. The bytes are taken as
// unsigned, so values above 127 are not sign-extended into the upper bits. The hashes pinned in
// the tests below hold for exactly these two constants; changing either one makes every golden
// comparison fail.
uint64_t Fnv1a(const std::string& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Splits at every comma, with no notion of quoting, which is enough for rows of numbers. An empty
// line gives no fields, and an empty field after a last comma is dropped: "1,2," gives two.
std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

// The golden files were taken with glibc's maths. Another C library (mingw-w64's, on Windows)
// rounds sin and the like differently in the last bits: there a value may differ from the
// golden one by this much of the full scale, with glibc by nothing.
constexpr double kGoldenTolerance = VORNIK_GLIBC_MATHS ? 0.0 : 1e-12;

// Whether two rows of a dump hold the same numbers within tolerance × max(1, |value|).
bool SameWithin(const std::vector<std::string>& got, const std::vector<std::string>& want,
                double tolerance)
{
    if (tolerance == 0 || got.size() != want.size())
        return false;
    for (size_t k = 0; k < got.size(); ++k) {
        char* gotEnd = nullptr;
        char* wantEnd = nullptr;
        const double g = std::strtod(got[k].c_str(), &gotEnd);
        const double w = std::strtod(want[k].c_str(), &wantEnd);
        if (got[k] != want[k] && (*gotEnd != '\0' || *wantEnd != '\0' || got[k].empty() ||
                                  std::abs(g - w) > tolerance * std::max(1.0, std::abs(w))))
            return false;
    }
    return true;
}

// Compares a dump with its golden file, bit for bit (the numbers are printed with 17
// significant digits) or within `tolerance` (see SameWithin), and says where they first part:
// the tick, the column and both values. The golden file itself is pinned by its hash, so it
// cannot drift with the code.
::testing::AssertionResult SameAsGolden(const std::string& dump, const std::string& goldenName,
                                        uint64_t goldenHash, double tolerance = 0)
{
    const std::string golden = Slurp(fs::path(VORNIK_GOLDEN_DIR) / goldenName);
    if (golden.empty())
        return ::testing::AssertionFailure() << "cannot read golden file " << goldenName;
    if (Fnv1a(golden) != goldenHash)
        return ::testing::AssertionFailure()
               << goldenName << " was changed: its hash is " << std::hex << Fnv1a(golden);
    std::istringstream got(dump), want(golden);
    std::string gotLine, wantLine, header;
    for (size_t row = 0;; ++row) {
        bool haveGot = static_cast<bool>(std::getline(got, gotLine));
        bool haveWant = static_cast<bool>(std::getline(want, wantLine));
        if (!haveGot && !haveWant)
            return ::testing::AssertionSuccess();
        if (haveGot != haveWant)
            return ::testing::AssertionFailure()
                   << "the dump " << (haveGot ? "goes on" : "ends") << " after tick "
                   << static_cast<long>(row) - 2 << " where " << goldenName
                   << (haveGot ? " ends" : " goes on");
        if (row == 0)
            header = wantLine;
        if (gotLine == wantLine)
            continue;
        const std::vector<std::string> g = SplitCsv(gotLine), w = SplitCsv(wantLine),
                                       names = SplitCsv(header);
        if (row > 0 && SameWithin(g, w, tolerance))
            continue;
        size_t column = 0;
        while (column < g.size() && column < w.size() && g[column] == w[column])
            ++column;
        auto at = [](const std::vector<std::string>& v, size_t k) {
            return k < v.size() ? v[k] : std::string("(none)");
        };
        return ::testing::AssertionFailure()
               << (row == 0 ? std::string("header") : "tick " + at(w, 0)) << ", column " << column
               << " (" << at(names, column) << "): got " << at(g, column) << ", " << goldenName
               << " has " << at(w, column);
    }
}

// A sine at 441 Hz from core operators only: phase accumulator, MathTrigo, gain.
const char* const kSinePatch =
    " :COpNop::1::1:30:::1:::::\n"
    ":COpNop::2::1:30:::1:::::\n"
    ":COpValue::3:c::1:0.06283185307179587::::\n"
    ":COpAdd::10:10:2:11:::3:::1:::::\n"
    ":COpNop::11::1:10:::1:::::\n"
    ":COpMathTrigo::20::1:10:::1:::1:::\n"
    ":COpValue::21:c::1:0.5::::\n"
    ":COpMul::30:10:2:20:::21:::1:::::\n";

// Stops in its fourth tick: a counter compared through Sub and fed to the stop slot.
const char* const kStopPatch =
    " :COpNop::1::1:30:1::1:::::\n"
    ":COpNop::2::1:30:1::1:::::\n"
    ":COpValue::3:c::1:1::::\n"
    ":COpValue::4:c::1:3.5::::\n"
    ":COpAdd::10:10:2:11:::3:::1:::::\n"
    ":COpNop::11::1:10:::1:::::\n"
    ":COpSub::12:10:2:10:::4:::1:::::\n"
    ":COpSys::20::4:::1:12::1:::1:::1:7:::::::::::\n"
    ":COpMix::30:1:4:10::1:::1:20:6:1:::1:2::::1:::\n";

TEST_F(PatchTool, DumpPrintsHeaderTicksAndProbes)
{
    fs::path patch = Write("sine.txt", kSinePatch);
    Result r = Run("dump " + patch.string() + " --ticks 3 --probe 10:0 --probe stop");
    // Identifiers read as the loader reads them: leading zeros and a 0x prefix are allowed.
    Result zeros = Run("dump " + patch.string() + " --ticks 3 --probe 0x0000000010:0 --probe stop");
    EXPECT_EQ(zeros.status, 0) << zeros.err;
    // Compares everything after the header line; the header itself is left out.
    EXPECT_EQ(zeros.out.substr(zeros.out.find('\n')), r.out.substr(r.out.find('\n')));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "tick,left,right,10:0,stop");
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 2), "0,");
    // The accumulator starts from 0 and adds its constant before the first row is printed, so tick
    // 0 already shows 0.0628… and not 0. The 0 after it is the stop probe.
    EXPECT_NE(line.find(",0.062831853071795868,0"), std::string::npos) << line;
    // Starts at 1 because the row of tick 0 has already been read.
    int count = 1;
    while (std::getline(lines, line))
        ++count;
    EXPECT_EQ(count, 3);
}

TEST_F(PatchTool, DumpUntilStopIncludesTheStoppingSample)
{
    fs::path patch = Write("stop.txt", kStopPatch);
    Result r = Run("dump " + patch.string() + " --until-stop --probe stop");
    ASSERT_EQ(r.status, 0) << r.err;
    // The counter runs 1, 2, 3, 4 and the Sub takes 3.5 from it. The result is first positive,
    // 0.5, in tick 3; that row shows stop as 1 and is still printed.
    EXPECT_EQ(r.out, "tick,left,right,stop\n0,1,1,0\n1,2,2,0\n2,3,3,0\n3,4,4,1\n");
    Result capped = Run("dump " + patch.string() + " --until-stop --ticks 2");
    // With both options given, whichever end comes first counts: the limit of 2 ticks cuts the run
    // before the stop in the fourth.
    EXPECT_EQ(capped.out, "tick,left,right\n0,1,1\n1,2,2\n");
}

TEST_F(PatchTool, QuitStopsTheRunInsteadOfExiting)
{
    // The quit slot of COpSys is positive from the first tick: that sample is the last one.
    fs::path patch = Write("quit.txt",
                           " :COpNop::1::1:3:2::1:::::\n:COpNop::2::1:3:::1:::::\n"
                           ":COpSys::3::4:4::1:::1:::1:::1:7:::::::::::\n"
                           ":COpValue::4:c::1:1::::\n");
    Result r = Run("dump " + patch.string() + " --ticks 5");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tick,left,right\n0,1,44100\n");
    fs::path wav = dir / "out.wav";
    ASSERT_EQ(Run("render " + patch.string() + " -o " + wav.string() + " --frames 100").status, 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.string().c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, 1);
    sf_close(file);
}

TEST_F(PatchTool, DumpReadsStandardInputAndBuiltins)
{
    Result r = Run("dump - --ticks 2", kSinePatch);
    EXPECT_EQ(r.status, 0) << r.err;
    Result builtins = Run("builtins");
    EXPECT_EQ(builtins.status, 0);
    EXPECT_NE(builtins.out.find("effect0\n"), std::string::npos);
    Result exported = Run("export effect0");
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.out.substr(0, 8), " :COpNop");
    // The loader refuses a patch whose last line has no newline, so an export must end with one to
    // be readable again.
    EXPECT_EQ(exported.out.back(), '\n');
    // The prefix that marks a built-in patch for dump may also be given to export, and changes
    // nothing.
    EXPECT_EQ(Run("export builtin:effect0").out, exported.out);
}

TEST_F(PatchTool, RenderWritesTheRequestedFrames)
{
    fs::path patch = Write("sine.txt", kSinePatch);
    struct Case {
        std::string args;
        sf_count_t frames;
        int subformat;
    } cases[] = {
        {"--frames 1000", 1000, SF_FORMAT_PCM_16},
        {"--seconds 0.5 --format f32", 22050, SF_FORMAT_FLOAT},
        {"--frames 0", 0, SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        fs::path wav = dir / "out.wav";
        Result r = Run("render " + patch.string() + " -o " + wav.string() + " " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        SF_INFO info = {};
        SNDFILE* file = sf_open(wav.string().c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.args;
        EXPECT_EQ(info.frames, c.frames) << c.args;
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.subformat);
        sf_close(file);
        // The mode any new file gets, not the private one of a temporary file.
        EXPECT_EQ(fs::status(wav).permissions(), fs::status(patch).permissions());
    }
}

TEST_F(PatchTool, RenderConvertsAsTheAudioOutput)
{
    // 0.5 × 32760 = 16380 exactly; the sine's first value 0.5·sin(0.0628…) truncates.
    fs::path patch = Write("sine.txt", kSinePatch);
    fs::path wav = dir / "out.wav";
    ASSERT_EQ(Run("render " + patch.string() + " -o " + wav.string() + " --frames 25").status, 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.string().c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> frames(50);
    ASSERT_EQ(sf_readf_short(file, frames.data(), 25), 25);
    sf_close(file);
    EXPECT_EQ(frames[0], 1028);  // trunc(0.5 × sin(0.0628…) × 32760) = trunc(1028.5…)
    EXPECT_EQ(frames[48], 16380);  // frame 24: phase 25 × 0.0628… = π/2
    EXPECT_EQ(frames[0], frames[1]);
}

TEST_F(PatchTool, RenderUntilStopIsTheDefault)
{
    fs::path patch = Write("stop.txt", kStopPatch);
    fs::path wav = dir / "out.wav";
    ASSERT_EQ(Run("render " + patch.string() + " -o " + wav.string()).status, 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.string().c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, 4);
    sf_close(file);
}

// Until the stop, of a patch that has nothing to stop it, would be ten minutes of sound or of
// lines; it is refused at once, before anything is written.
TEST_F(PatchTool, UntilStopOfAPatchThatCannotStopIsRefused)
{
    const std::string sine = Write("sine.txt", kSinePatch).string();
    // The system operator is there, but its stop slot reads a constant 0.
    const std::string stopAtZero = Write("zero.txt",
                                         " :COpNop::1::1:3:::1:::::\n:COpNop::2::1:3:::1:::::\n"
                                         ":COpSys::3::4:::1:4::1:::1:::1:7:::::::::::\n"
                                         ":COpValue::4:c::1:0::::\n")
                                       .string();
    const std::string wav = (dir / "out.wav").string();
    const std::string cases[] = {
        "render " + sine + " -o " + wav,       "render " + sine + " -o " + wav + " --until-stop",
        "render " + stopAtZero + " -o " + wav, "render builtin:music -o " + wav,
        "dump " + sine + " --until-stop",      "dump builtin:music --until-stop",
    };
    for (const std::string& args : cases) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("the patch never stops"), std::string::npos) << args << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5)
            << args << ": only the patches and the standard streams";
    }
    // A length of its own is what such a patch needs.
    EXPECT_EQ(Run("render " + stopAtZero + " -o " + wav + " --frames 10").status, 0);
    EXPECT_EQ(Run("dump builtin:music --until-stop --ticks 3").status, 0);
}

// A patch that could stop but takes longer than any effect says that it is still going, once.
TEST_F(PatchTool, ALongRenderUntilStopSaysItGoesOn)
{
    std::string late = kStopPatch;
    late.replace(late.find(":1:3.5:"), 7, ":1:529199.5:");  // stops after 12 s
    const std::string patch = Write("late.txt", late).string();
    const std::string wav = (dir / "out.wav").string();
    Result r = Run("render " + patch + " -o " + wav);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no stop after 10 s of sound"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wrote 529200 frames"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    Result quick = Run("render " + Write("stop.txt", kStopPatch).string() + " -o " + wav);
    EXPECT_EQ(quick.err.find("no stop"), std::string::npos) << quick.err;
}

namespace {

// Two taps and a chain of Nops to a constant, one operator beyond what the loader takes.
std::string LongChain()
{
    std::string text = " :COpNop::1::1:3:::1:::::\n:COpNop::2::1:3:::1:::::\n";
    char line[64];
    for (uint32_t id = 3; id < 10002; ++id) {
        std::snprintf(line, sizeof line, ":COpNop::%x::1:%x:::1:::::\n", id, id + 1);
        text += line;
    }
    std::snprintf(line, sizeof line, ":COpValue::%x:c::1:1::::\n", 10002);
    return text + line;
}

}  // namespace

TEST_F(PatchTool, BadInputGetsOneReasonAndItsExitStatus)
{
    fs::path good = Write("good.txt", kSinePatch);
    struct Case {
        std::string args;
        std::string input;
        int status;
        const char* reason;
    } cases[] = {
        {"", "", 2, "no command"},
        {"frobnicate", "", 2, "unknown command"},
        {"dump /no/such/file", "", 2, "cannot read"},
        {"dump " + Write("empty.txt", "").string(), "", 1, "line 1: a patch needs at least two"},
        {"dump " + dir.string(), "", 2, "Is a directory"},
        {"dump /dev/zero", "", 2, "larger than"},
        {"dump " + Write("one.txt", " :COpValue::1:c::1:1::::\n").string(), "", 1,
         "line 2: a patch"},
        {"dump -", " :COpValue::1:c::1:1::::\n:COpValue::2:c::1:1::::", 1,
         "the last line has no newline"},
        {"dump " +
             Write("garbage.bin", std::string("\xff\xfe:\x01\x02:\n\x7f:\x00:\n", 12)).string(),
         "", 1, "unknown class"},
        {"check " + Write("unknown.txt", " :COpNop::1::1:2:::1:::::\n:COpFoo::2::::\n").string(),
         "", 1, "line 2, field 0: unknown class 'COpFoo'"},
        {"check " +
             Write("count.txt", " :COpNop::1::2:::::::1:::::\n:COpNop::2::1:::::1:::::\n").string(),
         "", 1, "line 1, field 4: COpNop takes 1 input slots, not 2"},
        {"check " + Write("chain.txt", LongChain()).string(), "", 1,
         "chain.txt: a chain of 10001 connected operators, more than the 10000"},
        {"dump " + good.string() + " --ticks x", "", 2, "--ticks"},
        {"dump " + good.string() + " --bogus", "", 2, "unknown option"},
        {"dump " + good.string() + " --probe 99:0", "", 2, "no operator 99"},
        {"dump " + good.string() + " --probe 10:1", "", 2, "has 1 outputs"},
        {"dump " + good.string() + " --probe zz", "", 2, "expected ID:OUT"},
        {"render " + good.string(), "", 2, "no output file"},
        {"render " + good.string() + " -o x.wav --frames 1 --seconds 1", "", 2, "only one"},
        {"render " + good.string() + " -o x.wav --format s24", "", 2, "--format"},
        {"render " + good.string() + " -o /no/such/dir/x.wav --frames 1", "", 2, "cannot write"},
        {"export nothing", "", 2, "no built-in patch"},
        {"dump builtin:nothing", "", 2, "no built-in patch"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("vornik-patch: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Each argument reaches the tool as it was given, whatever spaces, quotes and backslashes it
// holds (the tool names the file it cannot read exactly as it got it).
TEST_F(PatchTool, ArgumentsReachTheToolAsTheyAre)
{
    for (const std::string name :
         {"two words", "\"quoted\"", "a \"quote\" inside", "ends in a backslash\\",
          "ends in two\\\\", "backslash\\\" before a quote", "\ttab", ""}) {
        const std::string path = (dir / "missing").string() + name;
        Result r = RunTool({}, std::vector<std::string>{"dump", path});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_NE(r.err.find("cannot read '" + path + "'"), std::string::npos) << r.err;
    }
    // An empty argument is one too, not a missing one.
    Result empty = RunTool({}, std::vector<std::string>{"dump", "builtin:effect0", "--probe", ""});
    EXPECT_EQ(empty.status, 2) << empty.err;
    EXPECT_NE(empty.err.find("--probe '': expected ID:OUT"), std::string::npos) << empty.err;
}

TEST_F(PatchTool, RejectedRenderLeavesNoFile)
{
    fs::path bad = Write("bad.txt", " :COpNop::1::1:2:::1:::::\n:COpFoo::2::::\n");
    fs::path wav = dir / "out.wav";
    EXPECT_EQ(Run("render " + bad.string() + " -o " + wav.string()).status, 1);
    // The folder is searched, not just out.wav tested, because an abandoned temporary file is a
    // failure too. Looking inside the extension also catches a name such as out.wav123.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().extension().string().find(".wav"), std::string::npos)
            << entry.path();
}

// A render asked to stop while it writes ends at once with the stop's status and leaves no
// file behind, neither the output nor its part.
TEST_F(PatchTool, AStoppedRenderLeavesNoFile)
{
    const fs::path wav = dir / "long.wav";
    kit::CProcess render;
    ASSERT_TRUE(render.Start(
        {VORNIK_PATCH_TOOL, "render", "builtin:music", "--seconds", "3600", "-o", wav.string()},
        {"", (dir / "stdout").string(), (dir / "stderr").string()}));
    auto partial = [this] {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".partial") != std::string::npos)
                return fs::file_size(entry.path()) > 0;
        return false;
    };
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !partial() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(partial()) << Slurp(dir / "stderr");
    render.Stop();
    ASSERT_TRUE(render.Wait(std::chrono::seconds(10))) << "still rendering";
    EXPECT_EQ(render.Status(), 128 + 15) << Slurp(dir / "stderr");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "stdout" || entry.path().filename() == "stderr")
            << entry.path();
}

TEST_F(PatchTool, HelpDescribesEveryCommand)
{
    Result top = Run("--help");
    EXPECT_EQ(top.status, 0);
    for (const char* command : {"dump", "render", "check", "builtins", "export"}) {
        EXPECT_NE(top.out.find(command), std::string::npos);
        Result r = Run(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos) << command;
    }
}

TEST_F(PatchTool, CheckCountsClassesAndNamesInvalidOperators)
{
    // The sine patch has eight operators, three of them Nops. The appended Nop makes nine and
    // four, and since its mandatory input has no source, it is the one invalid operator.
    fs::path patch = Write("p.txt", std::string(kSinePatch) + ":COpNop::40::1::::1:::::\n");
    Result r = Run("check " + patch.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("operators 9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COpNop 4\n"), std::string::npos) << r.out;
    // The number of invalid operators comes first, then their identifiers.
    EXPECT_NE(r.out.find("invalid 1 40\n"), std::string::npos) << r.out;
}

TEST_F(PatchTool, CheckNamesEveryClassByItsRegistryKey)
{
    // Each seed patch holds its class; the tool names it by the key the registry made it under.
    int seeds = 0;
    // Each seed file is named after the class it exercises, without the COp in front, so the stem
    // alone says which line to look for.
    for (const auto& seed : fs::directory_iterator(VORNIK_SEED_PATCHES)) {
        const std::string key = seed.path().stem().string();
        if (key == "effect0")  // the built-in effect, not a class's seed
            continue;
        Result r = Run("check " + seed.path().string());
        ASSERT_EQ(r.status, 0) << key << ": " << r.err;
        // The newline before and the space after pin the whole class name, so that one class
        // cannot pass on the strength of a longer name that contains its own.
        EXPECT_NE(r.out.find("\nCOp" + key + " "), std::string::npos) << key << ":\n" << r.out;
        ++seeds;
    }
    // Without this the test would pass on an empty folder, as the loop would have nothing to
    // check. Adding or removing a seed patch means changing this number.
    EXPECT_EQ(seeds, 105);
}

// The same patch must render to the same bytes whatever the compiler and optimisation level:
// the golden output was taken from a GCC -O2 build and is checked by every build of the tests.
TEST_F(PatchTool, OutputIsBitExact)
{
    fs::path patch = Write("sine.txt", kSinePatch);
    Result dump = Run("dump " + patch.string() + " --ticks 4410");
    EXPECT_TRUE(SameAsGolden(dump.out, "sine-4410.csv", 0xd94ab0dd6be40804ull, kGoldenTolerance));
}

TEST_F(PatchTool, GoldenComparisonNamesTheFirstDifference)
{
    const std::string golden = Slurp(fs::path(VORNIK_GOLDEN_DIR) / "sine-4410.csv");
    const uint64_t hash = 0xd94ab0dd6be40804ull;
    ASSERT_TRUE(SameAsGolden(golden, "sine-4410.csv", hash));
    // Tick 2's right sample, one digit off.
    std::string changed = golden;
    size_t line = changed.find("\n2,");
    size_t digit = changed.find('\n', line + 1) - 1;
    changed[digit] = changed[digit] == '1' ? '2' : '1';
    ::testing::AssertionResult result = SameAsGolden(changed, "sine-4410.csv", hash);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("tick 2, column 2 (right)"), std::string::npos)
        << result.message();
    result = SameAsGolden(golden.substr(0, golden.find("\n4,") + 1), "sine-4410.csv", hash);
    EXPECT_NE(std::string(result.message()).find("ends after tick 3"), std::string::npos)
        << result.message();
    // Within a tolerance, tick 49's left sample a little off passes and far off is named.
    auto nudged = [&golden](double by) {
        std::string text = golden;
        const size_t left = text.find(',', text.find("\n49,") + 1) + 1;
        const size_t end = text.find(',', left);
        char value[32];
        std::snprintf(value, sizeof value, "%.17g", std::strtod(text.c_str() + left, nullptr) + by);
        return text.replace(left, end - left, value);
    };
    EXPECT_FALSE(SameAsGolden(nudged(1e-14), "sine-4410.csv", hash));
    EXPECT_TRUE(SameAsGolden(nudged(1e-14), "sine-4410.csv", hash, 1e-12));
    result = SameAsGolden(nudged(1e-9), "sine-4410.csv", hash, 1e-12);
    EXPECT_NE(std::string(result.message()).find("tick 49, column 1 (left)"), std::string::npos)
        << result.message();
}

}  // namespace

namespace {

// The built-in effect 0, the frame every effect patch shares, runs until its step stops it.
TEST_F(PatchTool, Effect0RendersItsEightThousandThreeHundredSevenFrames)
{
    Result dump = Run("dump builtin:effect0 --until-stop");
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::istringstream lines(dump.out);
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line, "tick,left,right");
    int count = 0;
    double peak = 0;
    while (std::getline(lines, line)) {
        double left = 0, right = 0;
        long tick = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld,%lf,%lf", &tick, &left, &right), 3) << line;
        ASSERT_EQ(tick, count);
        ASSERT_EQ(left, right) << line;
        ASSERT_LE(std::abs(left), 1.0) << line;
        peak = std::max(peak, std::abs(left));
        ++count;
    }
    EXPECT_EQ(count, 8307);
    EXPECT_GT(peak, 0.1);  // it is a sound, not silence

    fs::path wav = dir / "effect0.wav";
    ASSERT_EQ(Run("render builtin:effect0 -o " + wav.string()).status, 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.string().c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, 8307);
    sf_close(file);

    // The same bytes from every compiler and optimisation level the tests are built with.
    EXPECT_TRUE(SameAsGolden(dump.out, "effect0.csv", 0x1d9f184dcbbaf507ull));
}

// Reads and writes the host interface: the taps show hostToPatch[0], the interface's slot reads
// twice hostToPatch[1] through a loop back into itself, so one sample late.
const char* const kInterPatch =
    " :COpNop::1::1:7:::1:::::\n"
    ":COpNop::2::1:7:::1:::::\n"
    ":COpInter::7:23:1:8::1:2:::::::\n"
    ":COpMul::8:10:2:7:1::9:::1:::::\n"
    ":COpValue::9:c::1:2::::\n";

TEST_F(PatchTool, HostInterfaceIsProbedAndSetByTick)
{
    fs::path patch = Write("inter.txt", kInterPatch);
    Result r = Run("dump " + patch.string() +
                   " --ticks 6 --probe p2h:0 --set h2p:1=3@2 --set h2p:0=0.5@1"
                   " --set h2p:1=0@4 --set h2p:0=0.25@3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "tick,left,right,p2h:0\n0,0,0,0\n1,0.5,0.5,0\n2,0.5,0.5,0\n3,0.25,0.25,6\n"
              "4,0.25,0.25,6\n5,0.25,0.25,0\n");
    // Two sets of one element for one tick: the later on the command line wins.
    Result twice = Run("dump " + patch.string() + " --ticks 2 --set h2p:0=1@1 --set h2p:0=2@1");
    EXPECT_EQ(twice.out, "tick,left,right\n0,0,0\n1,2,2\n");

    fs::path wav = dir / "inter.wav";
    ASSERT_EQ(Run("render " + patch.string() + " -o " + wav.string() +
                  " --frames 4 --format f32 --set h2p:0=-0.5@2")
                  .status,
              0);
    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.string().c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(8);
    EXPECT_EQ(sf_readf_float(file, frames.data(), 4), 4);
    sf_close(file);
    EXPECT_EQ(frames, (std::vector<float>{0, 0, 0, 0, -0.5f, -0.5f, -0.5f, -0.5f}));
}

TEST_F(PatchTool, HostInterfaceArgumentsAreChecked)
{
    fs::path patch = Write("inter.txt", kInterPatch);
    fs::path sine = Write("sine.txt", kSinePatch);
    // Covers a missing value, tick, index or argument, a value that is no number, the wrong
    // direction, and indexes out of range. The sine patch is there because it has no interface
    // operator, so even a well-formed set must be refused.
    for (const std::string& args :
         {"dump " + patch.string() + " --set h2p:1=@3", "dump " + patch.string() + " --set h2p:1=2",
          "dump " + patch.string() + " --set p2h:0=1@0",
          "dump " + patch.string() + " --set h2p:1=x@0",
          "dump " + patch.string() + " --set h2p:-1=1@0", "dump " + patch.string() + " --set",
          "dump " + patch.string() + " --set h2p:2=1@0",
          "dump " + patch.string() + " --probe p2h:1",
          "dump " + patch.string() + " --probe p2h:", "dump " + sine.string() + " --set h2p:0=1@0",
          "render " + patch.string() + " -o " + (dir / "x.wav").string() + " --set h2p:9=1@0"}) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_EQ(r.out.size(), 0u) << args;
    }
    // The last case names an output file, and the bad element has to be noticed before that file
    // is created.
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
    Result range = Run("dump " + patch.string() + " --set h2p:2=1@0");
    // The interface in this patch has elements 0 and 1, so index 2 is the first one out of range.
    EXPECT_NE(range.err.find("has 2 host-to-patch elements"), std::string::npos) << range.err;
}

// What 'check' reports for every built-in patch: a later edit of a patch cannot change its
// operators unnoticed. Effect k is always the k-th entry, the music last.
TEST_F(PatchTool, BuiltinPatchesHaveTheirOperators)
{
    // Class names are kept without their COp and in sorted order. The order matters, because the
    // expected report is built from the list as it stands and compared as a whole.
    struct Expected {
        const char* name;
        int total;
        std::vector<std::pair<std::string, int>> classes;
    };
    const std::vector<Expected> table = {
        {"effect0",
         20,
         {{"Clip", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"Mix", 1},
          {"Mul", 1},
          {"Nop", 3},
          {"OscCircle", 1},
          {"Step", 1},
          {"Sys", 1},
          {"Value", 9}}},
        {"effect1",
         21,
         {{"Clip", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"Mix", 1},
          {"Mul", 2},
          {"Nop", 2},
          {"OscVar", 1},
          {"Step", 1},
          {"Sys", 1},
          {"Value", 10}}},
        {"effect2",
         38,
         {{"Add", 1},
          {"Clip", 1},
          {"Div", 1},
          {"Env2Bzr", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"Mix", 1},
          {"Mul", 3},
          {"Nop", 2},
          {"OscCircle", 1},
          {"Reducer", 1},
          {"Scale", 1},
          {"Step", 2},
          {"Sub", 1},
          {"Sys", 1},
          {"Value", 19}}},
        {"effect3",
         76,
         {{"Clip", 1},
          {"Env2Exp", 6},
          {"Fader", 1},
          {"FileWav", 1},
          {"FltHighLow", 3},
          {"MAD", 1},
          {"Mix", 1},
          {"Mul", 8},
          {"Nop", 3},
          {"OscApprox", 4},
          {"SeqRand", 1},
          {"Step", 2},
          {"Sys", 1},
          {"Value", 43}}},
        {"effect4",
         28,
         {{"Clip", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"Loop", 1},
          {"MAD", 1},
          {"Mix", 1},
          {"Mul", 2},
          {"Nop", 2},
          {"OscCircle", 1},
          {"Step", 2},
          {"Sys", 1},
          {"Value", 14}}},
        {"effect5", 64, {{"Add", 1},     {"Clip", 1},  {"Delay", 1},     {"Env2Bzr", 1},
                         {"Env2Exp", 1}, {"Fader", 1}, {"FileWav", 1},   {"FltHighLow", 1},
                         {"Loop", 1},    {"MAD", 2},   {"MathNum", 1},   {"Mix", 1},
                         {"Mul", 10},    {"Nop", 2},   {"OscCircle", 1}, {"OscSin", 1},
                         {"Scale", 1},   {"Step", 2},  {"Sub", 2},       {"Sys", 1},
                         {"Value", 31}}},
        {"effect6",
         24,
         {{"Clip", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"FltHighLow", 1},
          {"Mul", 4},
          {"Nop", 2},
          {"OscCircle", 1},
          {"Step", 1},
          {"Sys", 1},
          {"Value", 11}}},
        {"effect7",
         28,
         {{"Clip", 1},
          {"Delay", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"MAD", 1},
          {"Mul", 6},
          {"Nop", 2},
          {"OscCircle", 1},
          {"Step", 1},
          {"Sys", 1},
          {"Value", 12}}},
        {"effect8",
         30,
         {{"Clip", 1},
          {"Env1Exp", 1},
          {"Env2Exp", 1},
          {"FileWav", 1},
          {"FltHighLow", 1},
          {"MAD", 1},
          {"Mul", 4},
          {"Nop", 2},
          {"OscCircle", 1},
          {"Step", 1},
          {"Sys", 1},
          {"Value", 15}}},
        {"effect9",
         45,
         {{"Clip", 1},
          {"Combiner", 1},
          {"Div", 1},
          {"Env2Exp", 2},
          {"FileWav", 1},
          {"FltRes0", 1},
          {"MAD", 1},
          {"Mix", 1},
          {"Mul", 5},
          {"Nop", 2},
          {"OscSin", 4},
          {"Scale", 1},
          {"Step", 1},
          {"Sys", 1},
          {"Value", 22}}},
        {"music",
         196,
         {{"Accum", 2},    {"Add", 7},        {"Chorus", 1},  {"Clip", 1},   {"Cmp", 1},
          {"Compress", 1}, {"Div", 2},        {"Env2Exp", 8}, {"Fader", 1},  {"FileWav", 1},
          {"FltEq3", 1},   {"FltHighLow", 4}, {"Inter", 1},   {"Ladder", 2}, {"Loop", 5},
          {"MAD", 6},      {"MathFmod", 1},   {"Mix", 2},     {"Mul", 24},   {"Nop", 2},
          {"OscSin", 1},   {"OscVar", 2},     {"Reverb", 1},  {"Scale", 1},  {"SeqLog", 1},
          {"SeqRand", 5},  {"Step", 5},       {"Sub", 3},     {"Value", 104}}},
    };
    std::string names;
    // For effect0 the text begins with "operators 20", then "COpClip 1" and so on to "COpValue 9",
    // and ends with "invalid 0". The counts of an entry must therefore add up to its total: eight
    // classes with one operator each, 3 Nops and 9 Values make 20.
    for (const Expected& e : table) {
        names += std::string(e.name) + "\n";
        std::string text = "operators " + std::to_string(e.total) + "\n";
        for (const auto& [cls, n] : e.classes)
            text += "COp" + cls + " " + std::to_string(n) + "\n";
        text += "invalid 0\n";
        Result r = Run(std::string("check builtin:") + e.name);
        EXPECT_EQ(r.status, 0) << e.name << ": " << r.err;
        // Compared in full and not searched, so a class that is new to a patch is noticed as well
        // as a changed count.
        EXPECT_EQ(r.out, text) << e.name;
    }
    // The names are collected in table order, so a patch that is added, removed or moved in the
    // tool's list fails here until the table follows.
    EXPECT_EQ(Run("builtins").out, names);
}

}  // namespace
