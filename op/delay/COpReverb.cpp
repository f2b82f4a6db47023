#include <algorithm>
#include <cmath>

#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

namespace {

constexpr uint32_t kRing = 176400;  // four seconds
constexpr uint32_t kMaxBase = kRing / 7;  // 25200: the longest comb fills its ring
constexpr uint32_t kFactors[] = {2, 3, 5, 7};  // all-pass lines take the first three
constexpr double kDefaultGain = 0.7;

}  // namespace

// Schroeder reverberator: three all-pass lines in series, then four comb lines in parallel. Its
// seven rings are part of the object (about 9.9 MB), so it never allocates while it runs.
class COpReverb : public COp {
public:
    enum {
        IN_X,
        IN_SIZE,
        IN_DECAY,
        IN_FEEDBACK,
        IN_FEEDFORWARD,
        IN_CLEAR,
        IN_COUNT
    };

    COpReverb() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_FEEDBACK);
        SetOptional(IN_FEEDFORWARD);
        SetOptional(IN_CLEAR);
        Size(kRing);
        Decay(kRing);
        Reset();
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpReverb* copy = new COpReverb();
        copy->Assign(*this);
        for (int j = 0; j < 3; ++j)
            copy->allpass[j].CopyFrom(allpass[j]);
        for (int j = 0; j < 4; ++j) {
            copy->comb[j].CopyFrom(comb[j]);
            copy->combGain[j] = combGain[j];
        }
        copy->size = size;
        copy->decay = decay;
        copy->Validate();
        return copy;
    }

    // Shortens every line by one sample each time it runs (three times before playback): the
    // tuned sounds were made with it, so it stays.
    void Update() override
    {
        for (Line& line : allpass)
            Shorten(line);
        for (Line& line : comb)
            Shorten(line);
    }

    void Reset() override
    {
        for (Line& line : allpass)
            line.Clear();
        for (Line& line : comb)
            line.Clear();
        COp::Reset();
        Validate();
    }

    // The clear resets the outputs before the other reads.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        for (uint32_t slot : {IN_CLEAR, IN_SIZE, IN_DECAY, IN_FEEDBACK, IN_FEEDFORWARD, IN_X})
            if (Connected(slot))
                slots.push_back(slot);
        return Connected(IN_CLEAR) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpReverb>; }
    BlockFn Block() const override { return &BlockOf<COpReverb>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            Reset();

        // A new size alone keeps the comb gains of the old lengths.
        double s = In<kPlanned>(IN_SIZE);
        double t = In<kPlanned>(IN_DECAY);
        if (s != size)
            Size(s);
        if (t != decay)
            Decay(t);

        double g1 = kDefaultGain;
        double g2 = kDefaultGain;
        if (Connected(IN_FEEDBACK))
            g1 = In<kPlanned>(IN_FEEDBACK);
        if (Connected(IN_FEEDFORWARD))
            g2 = In<kPlanned>(IN_FEEDFORWARD);

        double v = In<kPlanned>(IN_X);

        out[0] = Run(v, g1, g2);
    }

    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* clear = Connected(IN_CLEAR) ? in[IN_CLEAR] : nullptr;
        const double* s = in[IN_SIZE];
        const double* t = in[IN_DECAY];
        const double* g1 = Connected(IN_FEEDBACK) ? in[IN_FEEDBACK] : nullptr;
        const double* g2 = Connected(IN_FEEDFORWARD) ? in[IN_FEEDFORWARD] : nullptr;
        const double* x = in[IN_X];
        double* y = out[0];
        // Between a clear or a new length and the next, each line runs through the samples on
        // its own: a line is read and written by its own stage alone, so every value is as the
        // samples one by one give it.
        uint32_t i = 0;
        while (i < n) {
            if (clear && clear[i] > 0)
                Reset();
            if (s[i] != size)
                Size(s[i]);
            if (t[i] != decay)
                Decay(t[i]);
            uint32_t end = i + 1;
            while (end < n && !(clear && clear[end] > 0) && !(s[end] != size) && !(t[end] != decay))
                ++end;
            Run(x + i, g1 ? g1 + i : nullptr, g2 ? g2 + i : nullptr, y + i, end - i);
            i = end;
        }
    }

private:
    using Line = COpTkDelayLine<kRing>;

    double Run(double v, double g1, double g2)
    {
        for (Line& line : allpass) {
            double r = line.ReadInt();
            double w = v + g1 * r;
            line.Write(w);
            v = r - g2 * w;
        }

        double sum[4];
        for (int j = 0; j < 4; ++j) {
            sum[j] = combGain[j] * comb[j].ReadInt() + v;
            comb[j].Write(sum[j]);
        }

        return ((((sum[0] + 0.0) + sum[1]) + sum[2]) + sum[3]) * 0.25;
    }

    // Run() over n samples (at most a block's), stage by stage; null gains are the default.
    void Run(const double* x, const double* g1, const double* g2, double* y, uint32_t n)
    {
        double v[COpGraph::kMaxBlock];
        std::copy_n(x, n, v);
        for (Line& line : allpass)
            line.Run(n, [&v, g1, g2](uint32_t i, double r) {
                double w = v[i] + (g1 ? g1[i] : kDefaultGain) * r;
                v[i] = r - (g2 ? g2[i] : kDefaultGain) * w;
                return w;
            });

        for (int j = 0; j < 4; ++j) {
            const double gain = combGain[j];
            comb[j].Run(n, [&v, y, j, gain](uint32_t i, double r) {
                double sum = gain * r + v[i];
                y[i] = j == 0 ? sum + 0.0 : y[i] + sum;
                return sum;
            });
        }
        for (uint32_t i = 0; i < n; ++i)
            y[i] = y[i] * 0.25;
    }

    static void SetLength(Line& line, uint32_t length)
    {
        length = std::min(length, kRing);
        line.delay = length == 0 ? 0 : static_cast<int32_t>(length) - 1;
    }

    static void Shorten(Line& line)
    {
        int32_t delay = std::min(line.delay, static_cast<int32_t>(line.capacity));
        line.delay = delay == 0 ? 0 : delay - 1;
    }

    void Size(double s)
    {
        size = s;
        uint32_t n = op::RoundLength(s);
        uint32_t base = std::min(n + 1, kMaxBase);
        for (int j = 0; j < 3; ++j)
            SetLength(allpass[j], kFactors[j] * base);
        for (int j = 0; j < 4; ++j)
            SetLength(comb[j], kFactors[j] * base);
    }

    // The gain for a fall of 60 dB in |T| samples, from the delay field rather than the loop
    // length. 0/0 (a zero delay with a zero decay, or a NaN decay) gives 0, not NaN.
    void Decay(double t)
    {
        decay = t;
        for (int j = 0; j < 4; ++j) {
            double exponent =
                (static_cast<double>(static_cast<uint32_t>(comb[j].delay)) * -3) / std::fabs(t);
            combGain[j] = exponent == exponent ? std::pow(10.0, exponent) : 0.0;
        }
    }

    // Remembered
    double size = kRing;
    double decay = kRing;

    // Coefficients
    double combGain[4] = {};

    // History
    Line allpass[3];
    Line comb[4];
};

COp* CreateOpReverb()
{
    return new COpReverb();
}
