/*
 * Turns the tables of a CMidiIn into signals, one entry per key slot and tick. Validate() resolves
 * the operator at the source slot to a table pointer or marks the reader invalid. Proc() then runs
 * that operator, and Write() picks the table by mode. The edge modes also compare with previous,
 * which is kept per channel and key, not per slot.
 */
#include <cstring>

#include "midi/COpMidiSource.h"
#include "seq/COpTkSeq.h"

namespace {

// Limits the rounded value to 0 ... top so that it can index the tables: with top 127, 130 gives
// 127 and -3 gives 0.
uint8_t Clamped(double v, int32_t top)
{
    int32_t r = op::RoundToInt(v);
    return static_cast<uint8_t>(r < 0 ? 0 : r > top ? top : r);
}

}  // namespace

// Reads what a MIDI source has received: one output per key slot, chosen by mode.
class COpMidiIn : public COp {
public:
    enum {
        IN_SOURCE,
        IN_CHANNEL,
        IN_FIRST_KEY,
        IN_COUNT
    };
    enum {
        OUT_FIRST_KEY,
        OUT_COUNT
    };
    enum {
        MODE_GATE,
        MODE_ON_EDGE,
        MODE_OFF_EDGE,
        MODE_VELOCITY,
        MODE_POLY_PRESSURE,
        MODE_CONTROLLER,
        MODE_PROGRAM,
        MODE_CHANNEL_PRESSURE,
        MODE_PITCH_BEND
    };

    COpMidiIn() : COp(IN_COUNT, OUT_COUNT)
    {
        flags = FLAG_VARIN | FLAG_VAROUT;
        RegisterInt(sourceKind);
        RegisterUint(mode);
        Validate();
    }

    COp* Clone() const override
    {
        COpMidiIn* copy = new COpMidiIn();
        copy->Assign(*this);
        std::memcpy(copy->previous, previous, sizeof previous);
        copy->Validate();
        return copy;
    }

    void Validate() override
    {
        COp::Validate();
        source = nullptr;
        if (!invalid && Connected(IN_SOURCE))
            source = MidiSourceOf(in[IN_SOURCE].op, sourceKind);
        if (!source) {
            // The kind is lost here, so connecting a fitting source later is not enough:
            // sourceKind must be set again.
            sourceKind = -1;
            invalid = true;
        }
    }

    void Reset() override
    {
        COp::Reset();
        std::memset(previous, 0, sizeof previous);
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        // The source runs before the tables are read, so that they include what it takes in on
        // this tick.
        Pull(IN_SOURCE);
        uint8_t ch = Clamped(In(IN_CHANNEL), 15);

        // A key slot without an output of its own is read and ignored.
        for (uint32_t k = IN_FIRST_KEY; k < inCount; ++k) {
            uint8_t key = Clamped(In(k), 127);
            if (k - IN_FIRST_KEY < outCount)
                Write(out[k - IN_FIRST_KEY], ch, key);
        }
    }

private:
    void Write(double& o, uint8_t ch, uint8_t key)
    {
        uint8_t n;
        // Program, channel pressure and pitch bend ignore the key; an unknown mode leaves the
        // output as it was.
        switch (mode) {
        case MODE_GATE: o = source->noteOn[ch][key] == 1 ? 1 : 0; break;
        case MODE_ON_EDGE:
            n = source->noteOn[ch][key];
            o = n == 1 && previous[ch][key] == 0 ? 1 : 0;
            // This uses up the edge: a second slot with the same key on this tick gets 0.
            previous[ch][key] = n;
            break;
        case MODE_OFF_EDGE:
            n = source->noteOn[ch][key];
            o = n == 0 && previous[ch][key] == 1 ? 1 : 0;
            previous[ch][key] = n;
            break;
        case MODE_VELOCITY: o = source->velocity[ch][key]; break;
        case MODE_POLY_PRESSURE: o = source->polyPressure[ch][key]; break;
        case MODE_CONTROLLER: o = source->controller[ch][key]; break;
        case MODE_PROGRAM: o = source->program[ch]; break;
        case MODE_CHANNEL_PRESSURE: o = source->channelPressure[ch]; break;
        case MODE_PITCH_BEND: o = source->pitchBend[ch]; break;
        default: break;
        }
    }

    // Settings
    int32_t sourceKind = -1;
    uint32_t mode = 0;

    CMidiIn* source = nullptr;  // not owned: the source operator's
    uint8_t previous[CMidiIn::CHANNELS][CMidiIn::NUMBERS] = {};
};

COp* CreateOpMidiIn()
{
    return new COpMidiIn();
}
