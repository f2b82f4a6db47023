#include <cmath>

#include "core/COp.h"
#include "core/COpConst.h"
#include "core/COpTkLanes.h"
#include "filter/COpFlt.h"

// Three-band equaliser from two four-stage one-pole chains.
class COpFltEq3 : public COp {
public:
    enum {
        IN_X,
        IN_LOW_CROSS,
        IN_HIGH_CROSS,
        IN_LOW_GAIN,
        IN_MID_GAIN,
        IN_HIGH_GAIN,
        IN_CLEAR,
        IN_COUNT
    };
    enum {
        OUT_Y,
        OUT_COUNT
    };

    COpFltEq3() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_CLEAR);
        RegisterReal(eq.h1);
        RegisterReal(eq.h2);
        RegisterReal(eq.h3);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpFltEq3* copy = new COpFltEq3();
        copy->Assign(*this);
        copy->eq = eq;
        copy->fl = fl;
        copy->fh = fh;
        copy->Validate();
        return copy;
    }

    void Update() override { Design(fl); }

    void Reset() override
    {
        COp::Reset();
        eq = CRecord();
    }

    // The clear resets only the filter's own record.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        for (uint32_t slot :
             {IN_CLEAR, IN_LOW_CROSS, IN_HIGH_CROSS, IN_HIGH_GAIN, IN_MID_GAIN, IN_LOW_GAIN, IN_X})
            if (Connected(slot))
                slots.push_back(slot);
        return EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpFltEq3>; }
    BlockFn Block() const override { return &BlockOf<COpFltEq3>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        // The clear forgets cl too but not the remembered crossovers: the low chain then stays
        // silent until a crossover changes or Update() runs.
        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            eq = CRecord();

        double low = In<kPlanned>(IN_LOW_CROSS);
        Crossovers(low, In<kPlanned>(IN_HIGH_CROSS));

        eq.gh = In<kPlanned>(IN_HIGH_GAIN);
        eq.gm = In<kPlanned>(IN_MID_GAIN);
        eq.gl = In<kPlanned>(IN_LOW_GAIN);

        double x = In<kPlanned>(IN_X);
        eq.l0 = (eq.cl * (x - eq.l0) + kEpsilon) + eq.l0;
        eq.l1 = eq.cl * (eq.l0 - eq.l1) + eq.l1;
        eq.l2 = eq.cl * (eq.l1 - eq.l2) + eq.l2;
        eq.l3 = eq.cl * (eq.l2 - eq.l3) + eq.l3;
        double L = eq.l3;
        eq.k0 = (kEpsilon + eq.ch * (x - eq.k0)) + eq.k0;
        eq.k1 = eq.ch * (eq.k0 - eq.k1) + eq.k1;
        eq.k2 = eq.ch * (eq.k1 - eq.k2) + eq.k2;
        eq.k3 = eq.ch * (eq.k2 - eq.k3) + eq.k3;
        double H = eq.h3 - eq.k3;
        double M = eq.h3 - (H + L);

        eq.h3 = eq.h2;
        eq.h2 = eq.h1;
        eq.h1 = x;
        out[OUT_Y] = (M * eq.gm + L * eq.gl) + H * eq.gh;
    }

    // With steady crossovers and no clear, cl is held over the block: the chains run sample
    // after sample, then the bands and their mix over the arrays. Otherwise sample by sample.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        if (n == 0)
            return;
        const double* low = in[IN_LOW_CROSS];
        const double* high = in[IN_HIGH_CROSS];
        if (steadyVersion != slotsVersion) {
            steadyVersion = slotsVersion;
            steady = !Connected(IN_CLEAR) && Steady(IN_LOW_CROSS) && Steady(IN_HIGH_CROSS);
        }
        // A NaN differs from itself, and so is designed again on every sample.
        if (steady && low[0] == low[0] && high[0] == high[0]) {
            Crossovers(low[0], high[0]);
            Run(in, out[OUT_Y], 0, n);
        } else {
            const double* clear = Connected(IN_CLEAR) ? in[IN_CLEAR] : nullptr;
            for (uint32_t i = 0; i < n; ++i) {
                if (clear && clear[i] > 0)
                    eq = CRecord();
                Crossovers(low[i], high[i]);
                Run(in, out[OUT_Y], i, i + 1);
            }
        }
        eq.gh = in[IN_HIGH_GAIN][n - 1];
        eq.gm = in[IN_MID_GAIN][n - 1];
        eq.gl = in[IN_LOW_GAIN][n - 1];
    }

private:
    static constexpr double kEpsilon = 1.0 / 4294967295.0;

    struct CRecord {
        double h1 = 0, h2 = 0, h3 = 0;
        double l0 = 0, l1 = 0, l2 = 0, l3 = 0;
        double k0 = 0, k1 = 0, k2 = 0, k3 = 0;
        double cl = 0;
        double ch = 0;
        double gl = 0, gm = 0, gh = 0;
    };

    void Crossovers(double low, double high)
    {
        if (low != fl || high != fh) {
            fl = low;
            fh = high;
            Design(fl);
        }
    }

    // Samples [from, to) of the block into y.
    void Run(const double* const* in, double* y, uint32_t from, uint32_t to)
    {
        const double* x = in[IN_X] + from;
        const uint32_t n = to - from;
        y += from;

        // L into y, k3 into k.
        double k[COpGraph::kMaxBlock];
        CRecord e = eq;
        for (uint32_t i = 0; i < n; ++i) {
            e.l0 = (e.cl * (x[i] - e.l0) + kEpsilon) + e.l0;
            e.l1 = e.cl * (e.l0 - e.l1) + e.l1;
            e.l2 = e.cl * (e.l1 - e.l2) + e.l2;
            e.l3 = e.cl * (e.l2 - e.l3) + e.l3;
            y[i] = e.l3;
            e.k0 = (kEpsilon + e.ch * (x[i] - e.k0)) + e.k0;
            e.k1 = e.ch * (e.k0 - e.k1) + e.k1;
            e.k2 = e.ch * (e.k1 - e.k2) + e.k2;
            e.k3 = e.ch * (e.k2 - e.k3) + e.k3;
            k[i] = e.k3;
        }

        const double* gh = in[IN_HIGH_GAIN] + from;
        const double* gm = in[IN_MID_GAIN] + from;
        const double* gl = in[IN_LOW_GAIN] + from;
        auto mix = [&](auto h3, uint32_t i) {
            using L = decltype(h3);
            L low = op::LoadLanes<L>(y + i);
            L H = h3 - op::LoadLanes<L>(k + i);
            L M = h3 - (H + low);
            op::StoreLanes(y + i, (M * op::LoadLanes<L>(gm + i) + low * op::LoadLanes<L>(gl + i)) +
                                      H * op::LoadLanes<L>(gh + i));
        };
        // The input three samples back: the record's history first.
        const double before[3] = {e.h3, e.h2, e.h1};
        const uint32_t head = n < 3 ? n : 3;
        for (uint32_t i = 0; i < head; ++i)
            mix(before[i], i);
        if (n > 3)
            op::Elementwise(n - 3, [&](uint32_t i, auto lanes) {
                mix(op::LoadLanes<decltype(lanes)>(x + i), i + 3);
            });

        for (uint32_t i = 0; i < head; ++i) {
            e.h3 = e.h2;
            e.h2 = e.h1;
            e.h1 = x[n - head + i];
        }
        eq = e;
    }

    // Only cl is designed. ch stays 0 (so k0 only gathers epsilon, H is the input of three
    // samples ago and the high crossover has no audible effect): the music was tuned on it.
    void Design(double low)
    {
        double cl = 2 * std::sin(std::fabs(low) / op::kSampleRate * op::kPi);
        if (op::FltFinite(cl))
            eq.cl = cl;
    }

    // The slot reads one value through a block: a constant, or nothing.
    bool Steady(uint32_t slot) const { return !Connected(slot) || ReadsConstant(slot); }

    // Settings and state (h1..h3 are the settings)
    CRecord eq;

    // Remembered
    double fl = 0;
    double fh = 0;

    // Whether the crossovers are steady and nothing clears, as of slotsVersion steadyVersion
    // (false, which is always safe, until it is known).
    uint32_t steadyVersion = 0;
    bool steady = false;
};

COp* CreateOpFltEq3()
{
    return new COpFltEq3();
}
