/*
 * Passes values between the patch and its host through the two arrays of gOpInterface. Once per
 * tick it stores its connected inputs in patchToHost and copies hostToPatch to its outputs.
 * Update() fits the arrays to the slot and output counts, then Reset() zeroes them. The
 * interExists flag, kept by the constructor and destructor, makes the creator refuse a second
 * instance.
 */
#include "core/COpInter.h"

#include <algorithm>

#include "core/COp.h"

// The host interface; at most one exists in the process.
class COpInter : public COp {
public:
    COpInter() : COp(1, 1)
    {
        gOpInterface.interExists = true;
        flags = FLAG_VARIN | FLAG_VAROUT | 32;
        SetAllOptional();
        Validate();
    }
    ~COpInter() override
    {
        gOpInterface.patchToHost.clear();
        gOpInterface.hostToPatch.clear();
        gOpInterface.interExists = false;
    }
    // A copy would share the arrays and the flag with this one, so none is made.
    COp* Clone() const override { return nullptr; }

    void Update() override
    {
        if (inCount != gOpInterface.PatchToHostCount())
            gOpInterface.patchToHost.assign(inCount, 0.0);
        if (outCount != gOpInterface.HostToPatchCount())
            gOpInterface.hostToPatch.assign(outCount, 0.0);
        Reset();
    }

    // patchToHost is the host's, read between samples: the stores between reads are unseen.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        // The same bound as in Proc(): with 4 slots and an array of 2, only slots 0 and 1 can be
        // listed.
        ConnectedSlots(slots, 0, std::min(inCount, gOpInterface.PatchToHostCount()));
        return EReads::kFirst;
    }

    void Reset() override
    {
        COp::Reset();
        std::fill(gOpInterface.patchToHost.begin(), gOpInterface.patchToHost.end(), 0.0);
        std::fill(gOpInterface.hostToPatch.begin(), gOpInterface.hostToPatch.end(), 0.0);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // Reset() can run before the first Update() sized the arrays, hence the bounds.
        double* toHost = gOpInterface.patchToHost.data();
        uint32_t toHostCount = std::min(inCount, gOpInterface.PatchToHostCount());
        // The element of an unconnected slot is left as it is.
        for (uint32_t k = 0; k < toHostCount; ++k)
            if (Connected(k))
                toHost[k] = In(k);
        uint32_t toPatchCount = std::min(outCount, gOpInterface.HostToPatchCount());
        for (uint32_t j = 0; j < toPatchCount; ++j)
            out[j] = gOpInterface.hostToPatch[j];
    }
};

COp* CreateOpInter()
{
    return gOpInterface.interExists ? nullptr : new COpInter();
}
