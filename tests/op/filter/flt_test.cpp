// Filters driven through patches: constants feed the slots, the taps read the filter.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "PatchHarness.h"

using namespace test;

namespace {

constexpr uint32_t kFilter = 0x100;
constexpr uint32_t kSlot0 = 0x10;  // the constant feeding slot j has id kSlot0 + j
const double kOpen = std::numeric_limits<double>::quiet_NaN();  // leave the slot unconnected

struct CClass {
    const char* key;
    uint32_t flags;
    uint32_t outs;
    uint32_t uints;
    uint32_t reals;
};

const CClass kClasses[] = {
    {"FltHighLow", 0, 1, 1, 4}, {"FltEq3", 0, 1, 0, 3},      {"FltRes0", 0, 3, 0, 2},
    {"FltLow0", 0, 1, 0, 2},    {"FltBiquad", 0, 1, 1, 4},   {"FltMoog", 0, 1, 0, 8},
    {"FltTB303", 0, 1, 0, 5},   {"FltAllpass1", 0, 1, 0, 1}, {"FltAllpass2", 0, 1, 0, 4},
    {"FltFForw", 1, 2, 0, 0},   {"FltFBack", 1, 2, 0, 0},
};

const CClass& Class(const std::string& key)
{
    for (const CClass& c : kClasses)
        if (key == c.key)
            return c;
    ADD_FAILURE() << key;
    return kClasses[0];
}

// The filter `key` with slot j fed by a constant of value slots[j] (kOpen: unconnected and
// optional), its unsigned setting (mode, type) given by `uint`, tapped at output `tap`.
std::string FilterPatch(const std::string& key, const std::vector<double>& slots, uint32_t uint = 0,
                        uint32_t tap = 0)
{
    const CClass& c = Class(key);
    std::string body;
    std::vector<Slot> wiring;
    for (size_t j = 0; j < slots.size(); ++j) {
        uint32_t id = kSlot0 + static_cast<uint32_t>(j);
        if (std::isnan(slots[j])) {
            wiring.push_back({0, 0, 1});
        } else {
            body += ValueLine(id, slots[j]);
            wiring.push_back({id, 0, j == 0 ? 0u : 1u});
        }
    }
    body += OpLine(key, kFilter, c.flags, wiring, std::vector<double>(c.outs, 0), {},
                   std::vector<uint32_t>(c.uints, uint), std::vector<double>(c.reals, 0));
    return WithTaps(kFilter, tap, body);
}

// Runs the patch, writing x(n) to slot 0 before tick n (n from 0), and returns output k.
template <class Signal>
std::vector<double> Drive(PatchRun& run, int ticks, Signal x, uint32_t k = 0)
{
    std::vector<double> trace;
    for (int n = 0; n < ticks; ++n) {
        run.Set(kSlot0, x(n));
        run.Tick();
        trace.push_back(run.Out(kFilter, k));
    }
    return trace;
}

double Wobble(int n)
{
    return std::sin(n * 0.37) + 0.25 * std::cos(n * 1.91);
}

double Impulse(int n)
{
    return n == 0 ? 1 : 0;
}

bool AllFinite(const std::vector<double>& trace)
{
    for (double v : trace)
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace

// Steady output for a constant input of 1: the designed gain at 0 Hz.
struct CDcCase {
    const char* name;
    const char* key;
    std::vector<double> slots;
    uint32_t uint;
    double gain;
};

class FltDcGain : public ::testing::TestWithParam<CDcCase> {};

TEST_P(FltDcGain, SettlesOnTheDesignedGain)
{
    const CDcCase& c = GetParam();
    PatchRun run(FilterPatch(c.key, c.slots, c.uint));
    std::vector<double> trace = Drive(run, 40000, [](int) { return 1.0; });
    EXPECT_NEAR(trace.back(), c.gain, 1e-6);
}

const double kMoogG = 0.35013 * (1.3 * 1.3 * 1.3 * 1.3);  // s·(1.3/F)^4 with s = 0.35013·F^4
const double kMoogFb = 4 * 0.5 * (1 - 0.15 * std::pow(1000 * 4.0 / 44100, 2));

INSTANTIATE_TEST_SUITE_P(
    Designs, FltDcGain,
    ::testing::Values(
        CDcCase{"HighLowLow", "FltHighLow", {1, 1000, 0.5, kOpen}, 0, 1},
        CDcCase{"HighLowHighAnyNonzeroMode", "FltHighLow", {1, 1000, 0.5, kOpen}, 7, 0},
        CDcCase{"Eq3GainsLowMinusMidPlusHigh", "FltEq3", {1, 500, 3000, 2, 3, 5, kOpen}, 0, 4},
        CDcCase{"Res0", "FltRes0", {1, 1000, 0.3, kOpen}, 0, 1},
        CDcCase{"Low0", "FltLow0", {1, 1000, kOpen}, 0, 1},
        CDcCase{"BiquadLowPass", "FltBiquad", {1, 1000, 1, 0, kOpen}, 0, 1},
        CDcCase{"BiquadHighPass", "FltBiquad", {1, 1000, 1, 0, kOpen}, 1, 0},
        CDcCase{"BiquadBandPass", "FltBiquad", {1, 1000, 1, 0, kOpen}, 2, 0},
        CDcCase{"BiquadNotch", "FltBiquad", {1, 1000, 1, 0, kOpen}, 3, 1},
        CDcCase{"BiquadPeaking", "FltBiquad", {1, 1000, 1, 6, kOpen}, 4, 1},
        CDcCase{"BiquadLowShelf", "FltBiquad", {1, 1000, 1, 6, kOpen}, 5, std::pow(10, 6 / 20.0)},
        CDcCase{"BiquadHighShelf", "FltBiquad", {1, 1000, 1, 6, kOpen}, 6, 1},
        CDcCase{"MoogNoResonance", "FltMoog", {1, 1000, 0, kOpen}, 0, kMoogG},
        CDcCase{
            "MoogResonance", "FltMoog", {1, 1000, 0.5, kOpen}, 0, kMoogG / (1 + kMoogG * kMoogFb)},
        CDcCase{"TB303", "FltTB303", {1, 1000, 0.5, kOpen}, 0, 1},
        CDcCase{"Allpass1", "FltAllpass1", {1, 0.5}, 0, 1},
        CDcCase{"Allpass2", "FltAllpass2", {1, 6283, 0.9}, 0, 1},
        CDcCase{"FForwSumOfTaps", "FltFForw", {1, kOpen, 0.5, 0.25, -0.125}, 0, 0.625},
        CDcCase{"FBackPlusSign", "FltFBack", {1, kOpen, 0.25, 0.25}, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Output k after ticks 0..4, 63..65 and 200 for the input Wobble(n), worked out apart from the
// code from the design formulas and recursions: the order of arithmetic must hold to the bit.
struct CTraceCase {
    const char* name;
    const char* key;
    std::vector<double> slots;
    uint32_t uint;
    uint32_t tap;
    std::vector<double> expected;
};

class FltTrace : public ::testing::TestWithParam<CTraceCase> {};

TEST_P(FltTrace, MatchesTheWorkedRecursion)
{
    const CTraceCase& c = GetParam();
    const int ticks[] = {0, 1, 2, 3, 4, 63, 64, 65, 200};
    PatchRun run(FilterPatch(c.key, c.slots, c.uint, c.tap));
    std::vector<double> trace = Drive(run, 201, Wobble, c.tap);
    ASSERT_EQ(c.expected.size(), std::size(ticks));
    for (size_t j = 0; j < c.expected.size(); ++j)
        EXPECT_LIBM_EQ(trace[ticks[j]], c.expected[j]) << "tick " << ticks[j];
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, FltTrace,
    ::testing::Values(
        CTraceCase{"HighLowLowResonance0",
                   "FltHighLow",
                   {0, 1000, 0, kOpen},
                   0,
                   0,
                   {0.0011826043532318629, 0.005868345809948808, 0.015907522941761166,
                    0.035412883788768224, 0.06937961326134039, 0.1583863425544179,
                    0.13914380280467817, 0.10014961973537953, 0.12869289970584935}},
        CTraceCase{"HighLowLowResonanceMinus1",
                   "FltHighLow",
                   {0, 1000, -1, kOpen},
                   0,
                   0,
                   {0.0012665659025073023, 0.006451203303544331, 0.01802289212681813,
                    0.041115474853428334, 0.08235022938457723, 0.363970945195739,
                    0.30765156753839806, 0.22403108566719854, 0.06393956214587473}},
        CTraceCase{"HighLowHigh",
                   "FltHighLow",
                   {0, -2500, 0.7, kOpen},
                   3,
                   0,
                   {0.23011754849480515, 0.20595937400269754, 0.3186733450902299,
                    0.7757172166309417, 0.46130779666081967, -1.364337361061927,
                    -0.5966657957409005, 0.8787087738422549, -0.18842561794529455}},
        CTraceCase{"HighLowLowCutoff0",
                   "FltHighLow",
                   {0, 0, 0.5, kOpen},
                   0,
                   0,
                   {1.2687106196864165e-33, 6.487837825401542e-33, 1.8235787217225162e-32,
                    4.1889992570435335e-32, 8.455170869021466e-32, 3.718581533384661e-30,
                    3.7799008350310786e-30, 3.820117935591554e-30, 1.1499123781700655e-29}},
        CTraceCase{"Eq3",
                   "FltEq3",
                   {0, 400, 5000, 0.5, 1.25, 2, kOpen},
                   0,
                   0,
                   {-1.9768388290642568e-06, -9.658429182226486e-06, -2.9677186026308226e-05,
                    0.49992419419778483, 0.5566960148260547, -0.4056280942691325,
                    -1.6006967646681556, -1.3636024628564596, -0.8084162949057089}},
        CTraceCase{"Res0LowPass",
                   "FltRes0",
                   {0, 1500, 0.6, kOpen},
                   0,
                   0,
                   {0.011375001769727987, 0.03316699848091022, 0.07195163066144071,
                    0.1519826840697236, 0.2606262172960272, 0.36037850216494327, 0.2188579933623872,
                    0.04941498325883234, 0.18902245529277653}},
        CTraceCase{"Res0BandPass",
                   "FltRes0",
                   {0, 1500, 0.6, kOpen},
                   0,
                   1,
                   {0.0, 0.04195182489783209, 0.08037045168947797, 0.14304051383047367,
                    0.295160282779773, -0.10392830495220456, -0.30031231014531495,
                    -0.5219378181141954, -0.38026743146515946}},
        CTraceCase{"Res0HighPassNegativeCutoff",
                   "FltRes0",
                   {0, -1500, 0.6, kOpen},
                   0,
                   2,
                   {0.25, 0.33175819721231076, 0.5886320656855338, 1.308864552048214,
                    1.4613346785485122, 137.0641546960518, 171.10311987293042, 204.5307364716559,
                    22998019.96428768}},
        CTraceCase{"Low0",
                   "FltLow0",
                   {0, 2000, kOpen},
                   0,
                   0,
                   {0.06375505400017284, 0.13710354051153473, 0.24585918233712337,
                    0.4975591355263803, 0.7116177810915234, -0.49603947382804436,
                    -0.7483152755129024, -0.8526936685958151, -0.7699391925164231}},
        // Poles outside the unit circle (1 < w < 2): computed all the same.
        CTraceCase{"Low0PoleRadiusAbove1",
                   "FltLow0",
                   {0, 10000, kOpen},
                   0,
                   0,
                   {0.6657371881962506, 0.5182001471962203, 0.21965728042019517, 2.1900187831629134,
                    1.7673306700545206, -7900.037807447774, -5756.192658311709, 12416.126884319907,
                    1276955618985.4175}},
        CTraceCase{"BiquadLowPass",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   0,
                   0,
                   {0.0017389927990887656, 0.008684989336580531, 0.023701730232733628,
                    0.05300253494913084, 0.10419671415263451, 0.22608135882503097,
                    0.20388322200259534, 0.14912213600751958, 0.22240281417083196}},
        CTraceCase{"BiquadHighPass",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   1,
                   0,
                   {0.23680632217831785, 0.2354480288710435, 0.3913264888693154, 0.9270229874660035,
                    0.7359449373293636, -1.032464927173996, -1.307340936411243, -0.7870936620071836,
                    -0.980453646673175}},
        CTraceCase{"BiquadBandPass",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   2,
                   0,
                   {0.011454685022593385, 0.03429835233712667, 0.06461639712098778,
                    0.12838698340521115, 0.20882729262492342, -0.01651917796398575,
                    -0.1296991764321178, -0.23101019044820206, -0.15405351848214657}},
        CTraceCase{"BiquadNotch",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   3,
                   0,
                   {0.2385453149774066, 0.244133018207624, 0.4150282191020491, 0.9800255224151343,
                    0.8401416514819978, -0.8063835683489661, -1.1034577144086484,
                    -0.6379715259996647, -0.7580508325023434}},
        CTraceCase{"BiquadPeaking",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   4,
                   0,
                   {0.25606446571330654, 0.2967104902997358, 0.5143220971527331, 1.1774748292318582,
                    1.1618272486598036, -0.8209237654307937, -1.2910645632526774,
                    -0.9819853373325288, -0.9841569399319143}},
        CTraceCase{"BiquadLowShelf",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   5,
                   0,
                   {0.25794154189477075, 0.3032063990599009, 0.5284760320146108, 1.2073091119015822,
                    1.2154014755671967, -0.772050371972517, -1.2581021031970945,
                    -0.9703923257668278, -0.9550031923112681}},
        CTraceCase{"BiquadHighShelf",
                   "FltBiquad",
                   {0, 1200, 0.8, -4.5, kOpen},
                   6,
                   0,
                   {0.40677918865610674, 0.42791788404929654, 0.7290094133337283,
                    1.7078016815025203, 1.5074549222260258, -1.4018558651822228, -1.966931046282172,
                    -1.2395229125855496, -1.399910137939669}},
        CTraceCase{"Moog",
                   "FltMoog",
                   {0, 3000, 0.7, kOpen},
                   0,
                   0,
                   {0.0004798880757998863, 0.002505003785401303, 0.007572762470140092,
                    0.018340916555157013, 0.03802914539462635, 0.21875888198675797,
                    0.2681024783880187, 0.27753530347067584, 0.3152061586062196}},
        // The first refresh still reads g = e1 of the design for cutoff and resonance 0.
        CTraceCase{"TB303",
                   "FltTB303",
                   {0, 1500, 0.4, kOpen},
                   0,
                   0,
                   {0.00030005567053206783, 0.0009259853193389171, 0.0021099091844421123,
                    0.004590291977485287, 0.008258480682788925, 0.04857800987148428,
                    0.04589880590278287, 0.04211403574514116, 0.009961626839772468}},
        CTraceCase{"Allpass1",
                   "FltAllpass1",
                   {0, 0.3},
                   0,
                   0,
                   {-0.1346153846153846, 0.027590208759927154, 0.03501745883384544,
                    -0.09833733215430929, 0.4906322032181445, -0.25237786775619364,
                    -0.29479096465202703, -0.9239772552583899, -0.7513175057572454}},
        CTraceCase{"Allpass2",
                   "FltAllpass2",
                   {0, 20000, 0.8},
                   0,
                   0,
                   {0.16000000000000003, 0.04875264067458329, 0.12423473127839746,
                    0.44544171908155644, 0.11794988001797935, 0.6385137244862752,
                    -0.016641510651234204, -0.03803392478550005, 0.3280021009695675}}),
    [](const auto& info) { return std::string(info.param.name); });

// Absolute values in the designs: a parameter and its negative give the same sound.
TEST(FltDesign, MagnitudesOfParameters)
{
    struct {
        const char* key;
        std::vector<double> slots, negated;
    } cases[] = {
        {"FltHighLow", {0, 1000, 0.5, kOpen}, {0, -1000, -0.5, kOpen}},
        {"FltEq3", {0, 500, 3000, 1, 1, 1, kOpen}, {0, -500, -3000, 1, 1, 1, kOpen}},
        {"FltLow0", {0, 1000, kOpen}, {0, -1000, kOpen}},
        {"FltBiquad", {0, 1000, 1, 6, kOpen}, {0, -1000, -1, -6, kOpen}},
    };
    for (const auto& c : cases) {
        std::vector<double> plain, negated;
        {
            PatchRun run(FilterPatch(c.key, c.slots, 4));
            plain = Drive(run, 300, Wobble);
        }
        {
            PatchRun run(FilterPatch(c.key, c.negated, 4));
            negated = Drive(run, 300, Wobble);
        }
        EXPECT_EQ(plain, negated) << c.key;
    }
}

// Held above 0, the clear keeps the history at 0, so the output is the input times the
// filter's direct coefficient (b0, c0, s, ...): doubling x doubles it exactly. At 0 or below
// the clear does nothing. The first samples are skipped: there the first redesign happens.
TEST(FltClear, ActsWhileAboveZero)
{
    struct {
        const char* key;
        std::vector<double> slots;  // the clear's constant at index `clear`
        size_t clear;
    } cases[] = {
        {"FltHighLow", {0, 1000, 0.5, 0}, 3}, {"FltRes0", {0, 1000, 0.3, 0}, 3},
        {"FltLow0", {0, 1000, 0}, 2},         {"FltBiquad", {0, 1000, 1, 6, 0}, 4},
        {"FltMoog", {0, 1000, 0.5, 0}, 3},    {"FltTB303", {0, 1000, 0.5, 0}, 3},
        {"FltFForw", {0, 0, 0.5, 0.25}, 1},   {"FltFBack", {0, 0, 0.5, 0.25}, 1},
    };
    auto steps = [](int n) { return n % 2 ? 2.0 : 1.0; };
    for (const auto& c : cases) {
        for (double clear : {1.0, 0.0, -1.0}) {
            std::vector<double> slots = c.slots;
            slots[c.clear] = clear;
            PatchRun run(FilterPatch(c.key, slots, 4));
            std::vector<double> y = Drive(run, 6, steps);
            if (clear > 0) {
                EXPECT_NE(y[2], 0) << c.key;
                EXPECT_EQ(y[3], 2 * y[2]) << c.key;
                EXPECT_EQ(y[4], y[2]) << c.key;
                EXPECT_EQ(y[5], y[3]) << c.key;
            } else {
                EXPECT_NE(y[3], 2 * y[2]) << c.key << " clear " << clear;
            }
        }
    }
}

// A design that would not be finite is dropped and the filter runs on with its previous
// coefficients, as it does by rule for a Low0 cutoff of 0: switching to the value changes
// nothing against a run that never left the good value.
TEST(FltDesign, UnservableValueKeepsThePreviousSet)
{
    struct {
        const char* key;
        std::vector<double> slots;
        size_t slot;
        double bad;
        uint32_t uint;
    } cases[] = {
        {"FltLow0", {0, 1000, kOpen}, 1, 0, 0},
        {"FltHighLow", {0, 1000, 0.5, kOpen}, 1, 1e-300, 0},
        {"FltHighLow", {0, 1000, 0.5, kOpen}, 1, kOpen, 1},
        {"FltRes0", {0, 1000, 0.3, kOpen}, 1, 7350.0000000000009, 0},  // g is exactly 1
        {"FltBiquad", {0, 1000, 1, 6, kOpen}, 1, 0, 0},
        {"FltBiquad", {0, 1000, 1, 6, kOpen}, 1, 22050, 4},
        {"FltBiquad", {0, 1000, 1, 6, kOpen}, 1, 44100, 0},
        {"FltBiquad", {0, 1000, 1, 6, kOpen}, 3, 1e6, 6},
        {"FltMoog", {0, 1000, 0.5, kOpen}, 1, 1e300, 0},
        {"FltTB303", {0, 1000, 0.5, kOpen}, 2, 1000, 0},  // e0 overflows
        {"FltTB303", {0, 1000, 0.5, kOpen}, 1, 1e7, 0},
        {"FltAllpass1", {0, 0.5}, 1, -1, 0},
        {"FltAllpass2", {0, 6283, 0.9}, 2, 1e200, 0},
        {"FltEq3", {0, 500, 3000, 1, 1, 1, kOpen}, 1, INFINITY, 0},
    };
    for (const auto& c : cases) {
        std::vector<double> kept, switched;
        {
            PatchRun run(FilterPatch(c.key, c.slots, c.uint));
            kept = Drive(run, 300, Wobble);
        }
        {
            PatchRun run(FilterPatch(c.key, c.slots, c.uint));
            switched = Drive(run, 100, Wobble);
            run.Set(kSlot0 + static_cast<uint32_t>(c.slot), c.bad);
            std::vector<double> rest = Drive(run, 200, [](int n) { return Wobble(n + 100); });
            switched.insert(switched.end(), rest.begin(), rest.end());
        }
        EXPECT_TRUE(AllFinite(switched)) << c.key << " " << c.bad;
        EXPECT_EQ(kept, switched) << c.key << " " << c.bad;
    }
}

// Cases no parameter history can rescue: an operator that meets them from its first sample.
TEST(FltDesign, OpenCasesFromTheStartStayFinite)
{
    struct {
        const char* key;
        std::vector<double> slots;
        uint32_t uint;
        double expectLast;  // NaN: only finiteness is checked
    } cases[] = {
        {"FltBiquad", {1, 0, 1, 6, kOpen}, 0, 0},  // all-zero coefficients of construction
        {"FltBiquad", {1, 22050, 1, 6, kOpen}, 3, 0},
        {"FltBiquad", {1, 1000, 1, 6, kOpen}, 9, kOpen},
        {"FltRes0", {1, 7350.0000000000009, 0.3, kOpen}, 0, 0},
        {"FltHighLow", {1, 1e-300, 0.5, kOpen}, 0, kOpen},
        {"FltAllpass1", {1, -1}, 0, 1},  // keeps a = 1 of construction: y = -x
        {"FltTB303", {1, 1000, -300, kOpen}, 0, kOpen},
        {"FltTB303", {1, -1e5, -1, kOpen}, 0, kOpen},
    };
    for (const auto& c : cases) {
        PatchRun run(FilterPatch(c.key, c.slots, c.uint));
        std::vector<double> trace = Drive(run, 2001, [](int n) { return n % 3 - 1.0; });
        EXPECT_TRUE(AllFinite(trace)) << c.key << " " << c.slots[1];
        if (!std::isnan(c.expectLast)) {
            EXPECT_EQ(std::fabs(trace.back()), c.expectLast) << c.key;
        }
    }
}

TEST(FltBiquad, TypeBeyondTheTableIsTheHighShelf)
{
    std::vector<double> shelf, beyond;
    {
        PatchRun run(FilterPatch("FltBiquad", {0, 1000, 1, 6, kOpen}, 6));
        shelf = Drive(run, 200, Wobble);
    }
    {
        PatchRun run(FilterPatch("FltBiquad", {0, 1000, 1, 6, kOpen}, 4000000000u));
        beyond = Drive(run, 200, Wobble);
    }
    EXPECT_EQ(shelf, beyond);
}

TEST(FltHighLow, LowPassCutoffZeroDesignsForAPicohertz)
{
    std::vector<double> zero, pico;
    {
        PatchRun run(FilterPatch("FltHighLow", {0, 0, 0, kOpen}));
        zero = Drive(run, 100, Wobble);
    }
    {
        PatchRun run(FilterPatch("FltHighLow", {0, 1e-12, 0, kOpen}));
        pico = Drive(run, 100, Wobble);
    }
    EXPECT_EQ(zero, pico);
    EXPECT_TRUE(AllFinite(zero));
    EXPECT_NE(zero[50], 0);
}

TEST(FltEq3, UnitGainsDelayByThreeSamplesWhateverTheHighCrossover)
{
    std::vector<std::vector<double>> traces;
    for (double fh : {100.0, 3000.0, -15000.0, 0.0}) {
        PatchRun run(FilterPatch("FltEq3", {0, 500, fh, 1, 1, 1, kOpen}));
        traces.push_back(Drive(run, 400, Wobble));
    }
    for (size_t k = 1; k < traces.size(); ++k)
        EXPECT_EQ(traces[k], traces[0]);
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR(traces[0][n], 0, 1e-12);
    for (int n = 3; n < 400; ++n)
        EXPECT_NEAR(traces[0][n], Wobble(n - 3), 1e-12) << n;
}

// With only the low gain the output is the low chain itself. A clear zeroes cl but not the
// remembered crossovers, so the chain stays silent until a crossover input changes, even the
// high one, which the design does not otherwise use.
TEST(FltEq3, ClearSilencesTheLowChainUntilACrossoverChanges)
{
    enum {
        CLEAR = kSlot0 + 6,
        HIGH_CROSS = kSlot0 + 2
    };
    PatchRun run(FilterPatch("FltEq3", {0, 500, 3000, 1, 0, 0, 0}));
    auto one = [](int) { return 1.0; };
    EXPECT_GT(Drive(run, 50, one).back(), 0);

    run.Set(CLEAR, 1);
    EXPECT_EQ(Drive(run, 1, one).back(), 0);
    run.Set(CLEAR, 0);
    for (double y : Drive(run, 200, one))
        EXPECT_EQ(y, 0);

    run.Set(HIGH_CROSS, 3001);
    std::vector<double> after = Drive(run, 50, one);
    EXPECT_GT(after[0], 0);
    EXPECT_GT(after.back(), after[0]);
}

// Above about 7 kHz the poles lie outside the unit circle: the recursion runs up to the
// largest doubles, then starts again from silence rather than hold infinity or NaN.
TEST(FltLow0, OverflowStartsAgainFromSilence)
{
    PatchRun run(FilterPatch("FltLow0", {0, 10000, kOpen}));
    std::vector<double> y = Drive(run, 12000, Wobble);
    EXPECT_TRUE(AllFinite(y));
    size_t restart = std::find(y.begin(), y.end(), 0.0) - y.begin();
    ASSERT_GT(restart, 1000u);
    ASSERT_LT(restart + 1, y.size());
    EXPECT_GT(std::fabs(y[restart - 1]), 1e250);
    EXPECT_LT(std::fabs(y[restart + 1]), 10);
}

// Band- and high-pass come from the stage values before the sample's update.
TEST(FltRes0, BandAndHighPassLagTheLowPass)
{
    PatchRun run(FilterPatch("FltRes0", {0, 2000, 0.4, kOpen}));
    COp* filter = run.Op(kFilter);
    double& p0 = *filter->realParams[0];
    double& p1 = *filter->realParams[1];
    for (int n = 0; n < 200; ++n) {
        double x = Wobble(n), before0 = p0, before1 = p1;
        run.Set(kSlot0, x);
        run.Tick();
        EXPECT_EQ(run.Out(kFilter, 2), x - before0);
        EXPECT_EQ(run.Out(kFilter, 1), before0 - before1);
        EXPECT_EQ(run.Out(kFilter, 0), p1);
    }
}

// Refreshes fall on the first sample after a reset or clear and then every 64 samples; a
// cutoff change in between is heard only from the next refresh.
TEST(FltTB303, CutoffChangeWaitsForTheRefresh)
{
    enum {
        CUTOFF = kSlot0 + 1,
        CLEAR = kSlot0 + 3
    };
    std::vector<double> steady, moved;
    {
        PatchRun run(FilterPatch("FltTB303", {0, 800, 0.6, 0}));
        steady = Drive(run, 200, Wobble);
    }
    {
        PatchRun run(FilterPatch("FltTB303", {0, 800, 0.6, 0}));
        moved = Drive(run, 10, Wobble);
        run.Set(CUTOFF, 3000);
        std::vector<double> rest = Drive(run, 190, [](int n) { return Wobble(n + 10); });
        moved.insert(moved.end(), rest.begin(), rest.end());
    }
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ(moved[n], steady[n]) << n;
    EXPECT_NE(moved[64], steady[64]);

    // A clear refreshes on its own sample, whatever the phase of the 64-sample period: two
    // clears 140 samples apart answer alike.
    PatchRun run(FilterPatch("FltTB303", {0, 800, 0.6, 0}));
    auto clearThenTwo = [&] {
        run.Set(CLEAR, 1);
        std::vector<double> y = Drive(run, 1, [](int) { return 1.0; });
        run.Set(CLEAR, 0);
        std::vector<double> next = Drive(run, 1, [](int) { return 1.0; });
        y.push_back(next[0]);
        return y;
    };
    Drive(run, 10, Wobble);
    std::vector<double> first = clearThenTwo();
    Drive(run, 138, Wobble);
    EXPECT_EQ(clearThenTwo(), first);
}

// Resonances whose q = exp(3.455·r - 1.2) leaves the doubles still design a filter: from the
// refresh at tick 128 on, q = 0 gives k = 0 (the input passes unchanged) and q = infinity
// gives k = 1 (b = -1, g = 2 - a), also at 700, where only e1, unread until a clear,
// overflows.
TEST(FltTB303, ResonanceBeyondTheDoublesStillRefreshes)
{
    enum {
        RES = kSlot0 + 2
    };
    for (double resonance : {-300.0, 300.0, 700.0}) {
        PatchRun run(FilterPatch("FltTB303", {0, 1000, 0.5, kOpen}));
        Drive(run, 100, Wobble);
        run.Set(RES, resonance);
        Drive(run, 28, [](int n) { return Wobble(n + 100); });
        COp* filter = run.Op(kFilter);
        for (int n = 128; n < 300; ++n) {
            run.Set(kSlot0, Wobble(n));
            run.Tick();
            double a = *filter->realParams[0], b = *filter->realParams[1];
            double g = *filter->realParams[2];
            if (resonance < 0) {
                EXPECT_EQ(run.Out(kFilter), Wobble(n)) << n;
            } else {
                EXPECT_EQ(b, -1) << n;
                EXPECT_EQ(g, (1 - a) + 1) << n;
                EXPECT_TRUE(std::isfinite(run.Out(kFilter))) << n;
            }
        }
    }
}

TEST(FltAllpass1, CoefficientExtremes)
{
    struct {
        double d;
        int delay;
        double sign;
    } cases[] = {{1, 1, 1}, {0, 0, -1}};  // a = 0: a delay; a = 1: an inversion
    for (const auto& c : cases) {
        PatchRun run(FilterPatch("FltAllpass1", {0, c.d}));
        std::vector<double> y = Drive(run, 50, Wobble);
        for (int n = c.delay; n < 50; ++n)
            EXPECT_EQ(y[n], c.sign * Wobble(n - c.delay)) << c.d;
    }
}

TEST(FltAllpass, ImpulseEnergyIsOne)
{
    struct {
        const char* key;
        std::vector<double> slots;
    } cases[] = {
        {"FltAllpass1", {0, 0.5}},
        {"FltAllpass1", {0, 3}},
        {"FltAllpass2", {0, 2 * 3.141592653589793 * 1000 * 44100 / 44100, 0.9}},
        {"FltAllpass2", {0, 20000, -0.7}},
    };
    for (const auto& c : cases) {
        PatchRun run(FilterPatch(c.key, c.slots));
        double energy = 0;
        for (double y : Drive(run, 4000, Impulse))
            energy += y * y;
        EXPECT_NEAR(energy, 1, 1e-9) << c.key << " " << c.slots[1];
    }
}

// From a silent history an impulse answers r2, then a1·(1 - r2): a1 follows a radius change
// when the angle stays.
TEST(FltAllpass2, RadiusAloneRedesignsTheAngleTerm)
{
    enum {
        RADIUS = kSlot0 + 2
    };
    const double w = 30000;
    PatchRun run(FilterPatch("FltAllpass2", {0, w, 0.5}));
    Drive(run, 5, [](int) { return 0.0; });
    run.Set(RADIUS, 0.9);
    std::vector<double> y = Drive(run, 2, Impulse);
    double r2 = 0.9 * 0.9, a1 = -2 * 0.9 * std::cos(w / 44100);
    EXPECT_EQ(y[0], r2);
    EXPECT_EQ(y[1], (0 - a1 * r2) + a1);
}

TEST(FltTaps, WorkedRecursions)
{
    auto ramp = [](int n) { return n + 1.0; };
    {
        PatchRun run(FilterPatch("FltFForw", {0, kOpen, 1, 0.5}));
        std::vector<double> y = Drive(run, 6, ramp);
        for (int n = 0; n < 6; ++n)
            EXPECT_EQ(y[n], ramp(n) + (n ? 0.5 * ramp(n - 1) : 0)) << n;
        EXPECT_EQ(run.Out(kFilter, 1), 2);
    }
    {
        PatchRun run(FilterPatch("FltFBack", {0, kOpen, 0.5}));
        std::vector<double> y = Drive(run, 6, ramp);
        double previous = 0;
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(y[n], ramp(n) + 0.5 * previous) << n;
            previous = y[n];
        }
    }
}

// Update writes output 1 only when the number of taps changes: a single-tap operator, whose
// ring was built for N = 1 at construction, keeps the value its patch line gives output 1.
TEST(FltTaps, TapCountOutputChangesWithTheCount)
{
    struct {
        size_t slots;
        double written, expected;
    } cases[] = {{3, 7, 7}, {3, 0, 0}, {4, 7, 2}, {6, 0, 4}};
    for (const char* key : {"FltFForw", "FltFBack"}) {
        for (const auto& c : cases) {
            std::vector<Slot> wiring = {{kSlot0, 0, 0}, {0, 0, 1}};
            while (wiring.size() < c.slots)
                wiring.push_back({kSlot0 + 1, 0, 0});
            std::string body = ValueLine(kSlot0, 1) + ValueLine(kSlot0 + 1, 0.5) +
                               OpLine(key, kFilter, 1, wiring, {0, c.written});
            PatchRun run(WithTaps(kFilter, 0, body));
            run.Ticks(3);
            EXPECT_EQ(run.Out(kFilter, 1), c.expected) << key << " " << c.slots;
        }
    }
}

// The ring walks every tap in order: an impulse answers with the coefficients themselves, or
// with powers of the one non-zero feedback tap.
TEST(FltTaps, ImpulseResponsesWalkTheRing)
{
    {
        PatchRun run(FilterPatch("FltFForw", {0, kOpen, 3, -1, 0.25, 7, 0.5}));
        EXPECT_EQ(Drive(run, 8, Impulse), (std::vector<double>{3, -1, 0.25, 7, 0.5, 0, 0, 0}));
        EXPECT_EQ(run.Out(kFilter, 1), 5);
    }
    {
        PatchRun run(FilterPatch("FltFBack", {0, kOpen, 0, 0, 0.5}));
        EXPECT_EQ(Drive(run, 8, Impulse), (std::vector<double>{1, 0, 0, 0.5, 0, 0, 0.25, 0}));
    }
}

// Fewer than three slots: no taps. The feed-forward sum is then empty (silence) and the
// recursion passes its input; with one slot there is no clear either.
TEST(FltTaps, NoCoefficientSlot)
{
    for (const char* key : {"FltFForw", "FltFBack"}) {
        for (std::vector<double> slots : {std::vector<double>{0, 1}, std::vector<double>{0}}) {
            PatchRun run(FilterPatch(key, slots));
            std::vector<double> y = Drive(run, 5, Wobble);
            for (int n = 0; n < 5; ++n)
                EXPECT_EQ(y[n], std::string(key) == "FltFForw" ? 0 : Wobble(n)) << key;
            EXPECT_EQ(run.Out(kFilter, 1), 0);
        }
    }
}

// A copy taken mid-run carries the whole state: fed the same inputs, it answers the same.
TEST(FltClone, CopiesTheState)
{
    struct {
        const char* key;
        std::vector<double> slots;
        uint32_t uint;
    } cases[] = {
        {"FltHighLow", {0, 1000, 0.5, kOpen}, 1},
        {"FltEq3", {0, 500, 3000, 2, 3, 5, kOpen}, 0},
        {"FltRes0", {0, 1000, 0.3, kOpen}, 0},
        {"FltLow0", {0, 1000, kOpen}, 0},
        {"FltBiquad", {0, 1000, 1, 6, kOpen}, 5},
        {"FltMoog", {0, 1000, 0.5, kOpen}, 0},
        {"FltTB303", {0, 1000, 0.5, kOpen}, 0},
        {"FltAllpass1", {0, 0.5}, 0},
        {"FltAllpass2", {0, 6283, 0.9}, 0},
        {"FltFForw", {0, kOpen, 0.5, 0.25, 0.125}, 0},
        {"FltFBack", {0, kOpen, 0.5, 0.25, -0.125}, 0},
    };
    for (const auto& c : cases) {
        PatchRun run(FilterPatch(c.key, c.slots, c.uint));
        Drive(run, 90, Wobble);
        std::unique_ptr<COp> copy(run.Op(kFilter)->Clone());
        ASSERT_NE(copy, nullptr);
        for (int n = 90; n < 200; ++n) {
            run.Set(kSlot0, Wobble(n));
            run.Tick();
            copy->Proc();
            for (uint32_t k = 0; k < copy->outCount; ++k)
                ASSERT_EQ(copy->out[k], run.Out(kFilter, k)) << c.key << " tick " << n;
        }
    }
}

// The graph never asks a block form for no samples, but one asked must compute nothing: no
// design, no history taken from before its arrays (which here hold a huge value just there).
TEST(FltBlock, AnEmptyBlockChangesNothing)
{
    struct {
        const char* key;
        std::vector<double> slots;
    } cases[] = {
        {"FltHighLow", {0, 1000, 0.5, kOpen}}, {"FltEq3", {0, 500, 3000, 2, 3, 5, kOpen}},
        {"FltRes0", {0, 1000, 0.3, kOpen}},    {"FltMoog", {0, 1000, 0.5, kOpen}},
        {"FltTB303", {0, 1000, 0.5, kOpen}},   {"FltBiquad", {0, 1000, 1, 6, kOpen}},
        {"FltLow0", {0, 1000, kOpen}},
    };
    for (const auto& c : cases) {
        std::vector<double> expected;
        {
            PatchRun run(FilterPatch(c.key, c.slots));
            expected = Drive(run, 200, Wobble);
        }
        PatchRun run(FilterPatch(c.key, c.slots));
        Drive(run, 90, Wobble);
        COp* filter = run.Op(kFilter);
        ASSERT_NE(filter->Block(), nullptr) << c.key;
        // Each array one element into its own pair, the element before it huge.
        std::vector<double> arrays(2 * (filter->inCount + filter->outCount), 1e300);
        std::vector<const double*> in;
        std::vector<double*> out;
        for (uint32_t k = 0; k < filter->inCount; ++k)
            in.push_back(&arrays[2 * k + 1]);
        for (uint32_t j = 0; j < filter->outCount; ++j)
            out.push_back(&arrays[2 * (filter->inCount + j) + 1]);
        filter->Block()(filter, in.data(), out.data(), 0);
        for (int n = 90; n < 200; ++n) {
            run.Set(kSlot0, Wobble(n));
            run.Tick();
            ASSERT_EQ(run.Out(kFilter, 0), expected[n]) << c.key << " tick " << n;
        }
    }
}
