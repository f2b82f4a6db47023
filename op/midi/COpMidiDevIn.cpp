#include "midi/COpMidiDevIn.h"

COpMidiDevIn::COpMidiDevIn() : COp(0, OUT_COUNT)
{
    RegisterUint(deviceIndex);
    midiIn.ClearState();
    midiIn.Open(0);
    Validate();
}

COpMidiDevIn::~COpMidiDevIn()
{
    midiIn.Close();
    midiIn.DetachAll();
}

// A copy opens the port its settings name at the next Update(); the tables start empty.
COp* COpMidiDevIn::Clone() const
{
    return CloneOp(*this);
}

void COpMidiDevIn::Update()
{
    midiIn.Open(deviceIndex);
}

// The messages that came in since the last tick reach the tables and the handlers here, on the
// audio thread; the readers compute their source before they read it.
void COpMidiDevIn::Proc()
{
    if (!BeginProc())
        return;

    midiIn.Drain();
}

COp* CreateOpMidiDevIn()
{
    return new COpMidiDevIn();
}
