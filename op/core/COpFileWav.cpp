#include "core/COp.h"

// The output stage of a patch: the stereo pair the taps read. It writes no file.
class COpFileWav : public COp {
public:
    enum {
        IN_LEFT,
        IN_RIGHT,
        IN_PULL,
        IN_COUNT
    };

    COpFileWav() : COp(IN_COUNT, 2)
    {
        SetAllOptional();
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, IN_PULL, IN_COUNT);
        ConnectedSlots(slots, IN_LEFT, IN_PULL);
        return EReads::kFirst;
    }
    ProcEachFn ProcEach() const override { return &ProcEachOf<COpFileWav>; }
    BlockFn Block() const override { return &COp::BlockBySample; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(IN_PULL))
            Pull(IN_PULL);
        double left = Connected(IN_LEFT) ? In<kPlanned>(IN_LEFT) : 0.0;
        double right = Connected(IN_RIGHT) ? In<kPlanned>(IN_RIGHT) : 0.0;
        out[0] = left;
        out[1] = right;
    }
};

COp* CreateOpFileWav()
{
    return new COpFileWav();
}
