#include "core/COp.h"

// A constant: the output keeps the value the patch text stored, through every reset.
class COpValue : public COp {
public:
    COpValue() : COp(0, 1)
    {
        flags = 12;
        Validate();
    }
    COp* Clone() const override { return CloneOp(*this); }
    // Deliberately keeps output 0: the value the patch text stored is the constant for the whole
    // run.
    void Reset() override {}
    EReads Reads(std::vector<uint32_t>&) const override { return EReads::kConstant; }
    void Proc() override { BeginProc(); }
};

COp* CreateOpValue()
{
    return new COpValue();
}
