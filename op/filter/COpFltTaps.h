// The common part of the filters whose coefficients are inputs: slot 0 the signal, slot 1 the
// clear, slots 2, 3, ... one coefficient per tap; output 1 the number of taps N.
#pragma once

#include <algorithm>
#include <vector>

#include "core/COp.h"

class COpFltTaps : public COp {
public:
    enum {
        IN_X,
        IN_CLEAR,
        IN_C0
    };
    enum {
        OUT_Y,
        OUT_TAPS,
        OUT_COUNT
    };

    // The ring holds at most the parser's slot limit (65536) less two values.
    void Update() override
    {
        uint32_t n = Taps();
        if (n != ring.size()) {
            out[OUT_TAPS] = n;
            ring.assign(n, 0.0);
            p = n ? p % n : 0;
        }
    }

    // Output 1, the tap count, is kept: only Update() sets it, when the slot count changes.
    void Reset() override
    {
        out[OUT_Y] = 0;
        std::fill(ring.begin(), ring.end(), 0.0);
        p = 0;
    }

protected:
    COpFltTaps() : COp(IN_C0 + 1, OUT_COUNT)
    {
        flags = FLAG_VARIN;
        SetOptional(IN_CLEAR);
        Update();
        Reset();
    }

    template <class T>
    static COp* CloneTaps(const T& original)
    {
        T* copy = new T();
        copy->Assign(original);
        copy->ring = original.ring;
        copy->p = original.p;
        copy->Validate();
        return copy;
    }

    // A patch with fewer than three slots has no taps (and below two slots no clear): the sum
    // over the taps is then empty.
    uint32_t Taps() const { return inCount > IN_C0 ? inCount - IN_C0 : 0; }

    bool ClearFires() const
    {
        return inCount > IN_CLEAR && Connected(IN_CLEAR) && In(IN_CLEAR) > 0;
    }

    // The taps Proc() sums: the ring's size, which Update() keeps equal to Taps().
    uint32_t Count() const { return std::min(static_cast<uint32_t>(ring.size()), Taps()); }

    uint32_t Older(uint32_t k) const
    {
        return k == 0 ? static_cast<uint32_t>(ring.size()) - 1 : k - 1;
    }
    uint32_t Newer(uint32_t k) const { return k + 1 == ring.size() ? 0 : k + 1; }

    // History
    std::vector<double> ring;
    uint32_t p = 0;
};
