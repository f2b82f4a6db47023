/*
 * Opens port 0 on construction and the port deviceIndex names at each Update(); Proc() itself
 * sends nothing.
 */
#include "midi/COpMidiDevOut.h"

COpMidiDevOut::COpMidiDevOut() : COp(0, OUT_COUNT)
{
    RegisterUint(deviceIndex);
    midiOut.Open(0);
    Validate();
}

COp* COpMidiDevOut::Clone() const
{
    return CloneOp(*this);
}

void COpMidiDevOut::Update()
{
    midiOut.Open(deviceIndex);
}

void COpMidiDevOut::Proc()
{
    BeginProc();
}

COp* CreateOpMidiDevOut()
{
    return new COpMidiDevOut();
}
