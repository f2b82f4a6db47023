#include <cmath>

#include "osc/COpTkPhaseOscOp.h"

// Square, triangle or saw as a truncated Fourier series of `terms` harmonics.
class COpOscApprox : public COpTkPhaseOscOp<COpOscApprox> {
public:
    enum {
        IN_FREQ,
        IN_PHASE,
        IN_ORDER,
        IN_RESET,
        IN_COUNT
    };

    // Each term costs a sine or cosine per sample; an order from a signal or a patch beyond this
    // would stall the audio rather than change what is heard (4096 odd harmonics reach past
    // 22050 Hz from a 2.7 Hz fundamental).
    static constexpr uint32_t kMaxTerms = 4096;

    COpOscApprox()
    {
        SetOptional(IN_ORDER);
        RegisterUint(waveform);
        RegisterUint(terms);
        Validate();
    }

private:
    friend COpTkPhaseOscOp<COpOscApprox>;

    void CloneState(const COpOscApprox& from) { orderCache = from.orderCache; }

    // The increment follows the frequency on every tick, without the frame's cache.
    void Tune(double f) { inc = f * op::kTwoPi / op::kSampleRate; }

    bool WaveReads(std::vector<uint32_t>& slots) const
    {
        ConnectedSlots(slots, IN_ORDER, IN_ORDER + 1);
        return true;
    }

    double Wave()
    {
        if (Connected(IN_ORDER)) {
            double v = In(IN_ORDER);
            if (v != orderCache) {
                orderCache = v;
                terms = TermsOfOrder(v);
            }
        }

        double x = offset + phase;
        p = x;
        double result = Series(x);
        phase += inc;

        return result * 0.82102;
    }

    // |round(v)| + 1, capped; an order beyond 32 bits (or not a number) takes the cap.
    static uint32_t TermsOfOrder(double v)
    {
        double rounded = std::trunc(v > 0 ? v + 0.5 : v - 0.5);
        double count = std::fabs(rounded) + 1;
        return count <= kMaxTerms ? static_cast<uint32_t>(count) : kMaxTerms;
    }

    double Series(double x) const
    {
        // The first term is always there, even when terms is 0.
        uint32_t m = terms < 1 ? 1 : terms > kMaxTerms ? kMaxTerms : terms;
        double s = 0;
        switch (waveform) {
        case 0:
            for (uint32_t k = 1; k <= m; ++k) {
                double n = 2.0 * k - 1.0;
                s += std::sin(n * x) / n;
            }
            return s * 1.2732395447351628;
        case 1:
            for (uint32_t k = 1; k <= m; ++k) {
                double n = 2.0 * k - 1.0;
                s += std::cos(n * x) / (n * n);
            }
            return s * 0.954929658551372;
        case 2:
            for (uint32_t k = 1; k <= m; ++k) {
                double n = k;
                s += std::sin(n * x) / n;
            }
            return s * -0.6366197723675814;
        default: return 0;
        }
    }

    // Settings
    uint32_t waveform = 0;
    uint32_t terms = 13;

    // State
    double orderCache = 12.0;
};

COp* CreateOpOscApprox()
{
    return new COpOscApprox();
}
