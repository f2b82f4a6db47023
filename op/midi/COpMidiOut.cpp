#include "midi/COpMidiDevOut.h"
#include "seq/COpTkSeq.h"

// Builds channel messages from signals and sends them through a COpMidiDevOut: one message per
// slot pair on every tick at which send is above 0.
class COpMidiOut : public COp {
public:
    enum {
        IN_DEVICE,
        IN_SEND,
        IN_CHANNEL,
        IN_FIRST_PAIR,
        IN_COUNT = IN_FIRST_PAIR + 2
    };
    enum {
        OUT_NONE,
        OUT_COUNT
    };
    enum {
        KIND_NOTE_ON,
        KIND_NOTE_OFF,
        KIND_POLY_PRESSURE,
        KIND_CONTROL,
        KIND_PROGRAM,
        KIND_CHANNEL_PRESSURE,
        KIND_PITCH_BEND
    };

    COpMidiOut() : COp(IN_COUNT, OUT_COUNT)
    {
        flags = FLAG_VARIN;
        RegisterUint(messageKind);
        Validate();
    }

    COp* Clone() const override { return CloneOp(*this); }

    // A slot 0 that holds another class than COpMidiDevOut leaves nothing to send through.
    void Validate() override
    {
        COp::Validate();
        device = nullptr;
        if (invalid)
            return;
        if (auto* devOut = dynamic_cast<COpMidiDevOut*>(in[IN_DEVICE].op))
            device = &devOut->midiOut;
        else
            invalid = true;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double channel = In(IN_CHANNEL);
        bool send = In(IN_SEND) > 0;
        uint32_t ch = send ? Clamp(channel, 15) : 0;

        // An even slot count leaves the last slot without a partner: it is not read.
        for (uint32_t k = IN_FIRST_PAIR; k + 1 < inCount; k += 2) {
            double a = In(k);
            double b = In(k + 1);
            if (send)
                Send(ch, Clamp(a, 127), Clamp(b, 127));
        }
    }

private:
    static uint32_t Clamp(double v, int32_t top)
    {
        int32_t r = op::RoundToInt(v);
        return static_cast<uint32_t>(r < 0 ? 0 : r > top ? top : r);
    }

    void Send(uint32_t ch, uint32_t a, uint32_t b)
    {
        uint32_t message;
        switch (messageKind) {
        case KIND_NOTE_ON: message = (0x90 + ch) + 256 * a + 65536 * b; break;
        case KIND_NOTE_OFF: message = (0x80 + ch) + 256 * a + 65536 * b; break;
        case KIND_POLY_PRESSURE: message = (0xA0 + ch) + 256 * a + 65536 * b; break;
        case KIND_CONTROL: message = (0xB0 + ch) + 256 * a + 65536 * b; break;
        case KIND_PROGRAM: message = (0xC0 + ch) + 256 * a; break;
        case KIND_CHANNEL_PRESSURE: message = (0xD0 + ch) + 256 * a; break;
        case KIND_PITCH_BEND: message = (0xE0 + ch) + 256 * a + 65536 * b; break;
        default: return;
        }
        device->Send(message);
    }

    // Settings
    uint32_t messageKind = 0;

    CMidiOutDevice* device = nullptr;  // not owned: the COpMidiDevOut's
};

COp* CreateOpMidiOut()
{
    return new COpMidiOut();
}
