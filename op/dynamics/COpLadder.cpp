#include <algorithm>

#include "core/COp.h"

// A row of outputs spaced arithmetically (mode 0) or geometrically around a centre value at
// index N / 2.
class COpLadder : public COp {
public:
    enum {
        IN_CENTRE,
        IN_STEP,
        IN_COUNT
    };

    COpLadder() : COp(IN_COUNT, 1)
    {
        flags = FLAG_VAROUT;
        RegisterUint(mode);
        Validate();
    }

    COp* Clone() const override
    {
        COpLadder* copy = new COpLadder();
        copy->Assign(*this);
        copy->centre = centre;
        copy->step = step;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        uint32_t m = outCount / 2;
        out[m] = centre;

        // Downwards multiply by the reciprocal, not divide: the tuned values come from it.
        double v = centre;
        for (uint32_t i = m; i-- > 0;) {
            if (mode == 0)
                v = v - step;
            else
                v = step == 0 ? 0.0 : v * (1 / step);
            out[i] = v;
        }

        v = centre;
        for (uint32_t i = m + 1; i < outCount; ++i) {
            v = mode == 0 ? v + step : v * step;
            out[i] = v;
        }
    }

    // Both slots, the centre first, on every tick; the outputs change after.
    EReads Reads(std::vector<uint32_t>& slots) const override { return ReadsInSlotOrder(slots); }

    ProcEachFn ProcEach() const override { return &ProcEachOf<COpLadder>; }
    BlockFn Block() const override { return &BlockOf<COpLadder>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        double h = In<kPlanned>(IN_CENTRE);
        double s = In<kPlanned>(IN_STEP);
        if (h != centre || s != step) {
            centre = h;
            step = s;
            Update();
        }
    }

    // The rungs change only where the centre or the step does: each run of samples between two
    // changes is one fill of every rung somebody reads.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const double* h = in[IN_CENTRE];
        const double* s = in[IN_STEP];
        uint32_t i = 0;
        while (i < n) {
            if (h[i] != centre || s[i] != step) {
                centre = h[i];
                step = s[i];
                Update();
            }
            uint32_t end = i + 1;
            while (end < n && !(h[end] != centre || s[end] != step))
                ++end;
            for (uint32_t j = 0; j < outCount; ++j)
                if (ReadInBlock(j))
                    std::fill(out[j] + i, out[j] + end, this->out[j]);
            i = end;
        }
        PutUnreadLast(out, n);
    }

private:
    // Settings
    uint32_t mode = 0;

    // Remembered
    double centre = 0;
    double step = 0;
};

COp* CreateOpLadder()
{
    return new COpLadder();
}
