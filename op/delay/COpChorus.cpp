#include <algorithm>
#include <limits>

#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// A multi-tap delay: slots 3, 4, ... place taps at fractions of one length D.
class COpChorus : public COp {
public:
    enum {
        IN_X,
        IN_CLEAR,
        IN_LENGTH,
        IN_TAP0
    };
    enum {
        OUT_TAPS,
        OUT_TAP0
    };

    COpChorus() : COp(IN_TAP0 + 1, OUT_TAP0 + 1)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        SetOptional(IN_CLEAR);
        RegisterUint(mode);
        Update();
        Validate();
    }

    COp* Clone() const override
    {
        COpChorus* copy = new COpChorus();
        copy->Assign(*this);
        copy->lineInt.CopyFrom(lineInt);
        copy->lineFrac.CopyFrom(lineFrac);
        copy->length = length;
        copy->Validate();
        return copy;
    }

    // Each ring ends with exactly the configured length.
    void Update() override
    {
        lineInt.SetDelayInt(length);
        lineFrac.SetDelayFrac(length);
        lineInt.Resize(lineInt.delay + 1);
        lineFrac.Resize(lineFrac.delay + 1);
        out[OUT_TAPS] = TapCount();
    }

    void Reset() override
    {
        lineInt.Clear();
        lineFrac.Clear();
        COp::Reset();
    }

    // Without a length slot there is nothing to compute: fewer than three slots is invalid.
    void Validate() override
    {
        COp::Validate();
        if (inCount < IN_TAP0)
            invalid = true;
    }

    // Each tap's output is set before the next tap is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        for (uint32_t slot : {IN_CLEAR, IN_LENGTH, IN_X})
            if (Connected(slot))
                slots.push_back(slot);
        ConnectedSlots(slots, IN_TAP0, inCount);
        bool laterTap = false;
        for (uint32_t k = IN_TAP0 + 1; k < inCount; ++k)
            laterTap = laterTap || Varying(k);
        return laterTap ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpChorus>; }
    BlockFn Block() const override { return &BlockOf<COpChorus>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_CLEAR) && In<kPlanned>(IN_CLEAR) > 0)
            (mode ? lineFrac : lineInt).Clear();

        double d = In<kPlanned>(IN_LENGTH);
        SetLength(d);

        double x = In<kPlanned>(IN_X);

        // Taps without an output of their own are still pulled, in slot order.
        for (uint32_t k = IN_TAP0; k < inCount; ++k) {
            double t = In<kPlanned>(k) * d;
            double value = mode ? lineFrac.ReadTapFrac(t) : lineInt.ReadTapInt(t);
            if (k - 2 < outCount)
                out[k - 2] = value;
        }

        (mode ? lineFrac : lineInt).Write(x);
    }

    // Sample after sample, as the line goes on; the outputs that no tap sets hold their values.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* clear = Connected(IN_CLEAR) ? in[IN_CLEAR] : nullptr;
        const double* lengthIn = in[IN_LENGTH];
        const double* x = in[IN_X];
        const uint32_t tapped =
            outCount > OUT_TAP0 ? std::min(inCount - IN_TAP0, outCount - OUT_TAP0) : 0;
        // The first taps' whole samples, kept while their tap values hold (NaN matches none).
        constexpr uint32_t kKept = 8;
        double keptT[kKept];
        int64_t keptSamples[kKept] = {};
        std::fill_n(keptT, kKept, std::numeric_limits<double>::quiet_NaN());
        for (uint32_t i = 0; i < n; ++i) {
            if (clear && clear[i] > 0)
                (mode ? lineFrac : lineInt).Clear();

            double d = lengthIn[i];
            SetLength(d);

            // Reading a tap changes nothing: those without an output, and those nobody reads
            // but at the last sample, are left out.
            for (uint32_t k = 0; k < tapped; ++k) {
                if (i + 1 < n && !ReadInBlock(OUT_TAP0 + k))
                    continue;
                double t = in[IN_TAP0 + k][i] * d;
                double value;
                if (mode) {
                    value = lineFrac.ReadTapFrac(t);
                } else if (k < kKept) {
                    if (t != keptT[k]) {
                        keptT[k] = t;
                        keptSamples[k] = lineInt.TapSamples(t);
                    }
                    value = lineInt.ReadTapWhole(keptSamples[k]);
                } else {
                    value = lineInt.ReadTapInt(t);
                }
                out[OUT_TAP0 + k][i] = value;
            }

            (mode ? lineFrac : lineInt).Write(x[i]);
        }
        for (uint32_t j = 0; j < outCount; ++j) {
            if (j >= OUT_TAP0 && j - OUT_TAP0 < tapped)
                continue;
            std::fill(out[j] + (ReadInBlock(j) || n == 0 ? 0 : n - 1), out[j] + n, this->out[j]);
        }
    }

private:
    // The line is set again only for a length that differs from the last one.
    void SetLength(double d)
    {
        if (d == length)
            return;
        length = d;
        if (mode)
            lineFrac.SetDelayFrac(d);
        else
            lineInt.SetDelayInt(d);
    }

    uint32_t TapCount() const { return inCount < IN_TAP0 ? 0 : inCount - IN_TAP0; }

    // Settings
    uint32_t mode = 0;

    // Remembered
    double length = 1.0;

    // History
    COpTkDelayLine<> lineInt;
    COpTkDelayLine<> lineFrac;
};

COp* CreateOpChorus()
{
    return new COpChorus();
}
