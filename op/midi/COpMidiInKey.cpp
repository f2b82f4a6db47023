#include <algorithm>
#include <vector>

#include "midi/COpMidiSource.h"
#include "seq/COpTkSeq.h"

// Allocates voices to the notes a MIDI source receives on one channel: per voice a note-on
// pulse, a note-off pulse, the note and its velocity. A note-on with no free voice steals the
// one that changed longest ago.
class COpMidiInKey : public COp, public CMidiIn::CHandler {
public:
    enum {
        IN_SOURCE,
        IN_CHANNEL,
        IN_COUNT
    };
    enum {
        OUT_VOICES,
        OUT_SOUNDING,
        OUT_FIRST_VOICE,
        OUT_COUNT = OUT_FIRST_VOICE + 4
    };
    enum {
        VOICE_ON,
        VOICE_OFF,
        VOICE_NOTE,
        VOICE_VELOCITY
    };

    struct Voice {
        uint8_t active = 0;
        uint8_t pulsePending = 0;
        uint8_t note = 0;
        uint32_t stamp = 0;
    };

    COpMidiInKey() : COp(IN_COUNT, OUT_COUNT)
    {
        flags = FLAG_VAROUT;
        RegisterInt(sourceKind);
        voices.resize(VoiceCount());
        Validate();
    }

    ~COpMidiInKey() override
    {
        if (source)
            source->RemoveHandler(this);
    }

    COp* Clone() const override
    {
        COpMidiInKey* copy = new COpMidiInKey();
        copy->Assign(*this);
        copy->voices = voices;
        copy->sounding = sounding;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        uint32_t count = VoiceCount();
        if (count != voices.size())
            voices.resize(count);
        out[OUT_VOICES] = count;
    }

    void Validate() override
    {
        COp::Validate();
        if (source) {
            source->RemoveHandler(this);
            source = nullptr;
        }
        if (!invalid && Connected(IN_SOURCE))
            source = MidiSourceOf(in[IN_SOURCE].op, sourceKind);
        if (source) {
            source->AddHandler(this);
        } else {
            sourceKind = -1;
            invalid = true;
        }
    }

    void Reset() override
    {
        for (Voice& v : voices)
            v = Voice{0, 0, 0, lastTick};
        sounding = 0;
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        Pull(IN_SOURCE);

        for (uint32_t v = 0; v < Voices(); ++v) {
            Voice& voice = voices[v];
            // Unsigned on purpose: a pulse lasts from its event until the second tick after it.
            if (voice.pulsePending && voice.stamp < lastTick - 1) {
                voice.pulsePending = 0;
                out[Output(v, VOICE_ON)] = 0;
                out[Output(v, VOICE_OFF)] = 0;
            }
        }
        if (outCount > OUT_SOUNDING)
            out[OUT_SOUNDING] = sounding;
    }

    void OnNote(bool on, uint8_t channel, uint8_t note, uint8_t velocity) override
    {
        if (invalid || !Connected(IN_CHANNEL))
            return;
        int32_t r = op::RoundToInt(In(IN_CHANNEL));
        int32_t wanted = r < 0 ? 0 : r > 15 ? 15 : r;
        if (channel != wanted)
            return;
        if (on)
            NoteOn(note, velocity);
        else
            NoteOff(note);
    }

    void OnDetach() override { source = nullptr; }

private:
    // A patch gives 2 + 4·voices outputs; fewer than 2 leave no voice.
    uint32_t VoiceCount() const { return outCount >= OUT_FIRST_VOICE ? (outCount - 2) / 4 : 0; }
    // Until Update() sizes the voices to new output counts, only those with outputs take part.
    uint32_t Voices() const
    {
        return std::min<uint32_t>(static_cast<uint32_t>(voices.size()), VoiceCount());
    }
    static uint32_t Output(uint32_t voice, uint32_t which)
    {
        return OUT_FIRST_VOICE + 4 * voice + which;
    }

    // The lowest index among the voices of the given activity with the smallest stamp below
    // lastTick + 1; -1 if none.
    int32_t Oldest(uint8_t active) const
    {
        int32_t best = -1;
        for (uint32_t v = 0; v < Voices(); ++v) {
            const Voice& voice = voices[v];
            if (voice.active != active || !(voice.stamp < lastTick + 1))
                continue;
            if (best < 0 || voice.stamp < voices[best].stamp)
                best = static_cast<int32_t>(v);
        }
        return best;
    }

    void NoteOn(uint8_t note, uint8_t velocity)
    {
        if (Voices() == 0)
            return;
        int32_t v = Oldest(0);
        if (v >= 0) {
            sounding += 1;
        } else {
            v = Oldest(1);
            if (v < 0)
                v = 0;
        }
        voices[v] = Voice{1, 1, note, lastTick};
        out[Output(v, VOICE_ON)] = 1;
        out[Output(v, VOICE_OFF)] = 0;
        out[Output(v, VOICE_NOTE)] = note;
        out[Output(v, VOICE_VELOCITY)] = velocity;
    }

    // The first voice holding the note, active or not. Released voices hold note 0, so a
    // note-off of note 0 finds one and counts down `sounding` even when nothing sounds: kept,
    // since the count is the sum of the events seen.
    void NoteOff(uint8_t note)
    {
        for (uint32_t v = 0; v < Voices(); ++v) {
            if (voices[v].note != note)
                continue;
            voices[v] = Voice{0, 1, 0, lastTick};
            out[Output(v, VOICE_ON)] = 0;
            out[Output(v, VOICE_OFF)] = 1;
            sounding -= 1;
            return;
        }
    }

    // Settings
    int32_t sourceKind = -1;

    CMidiIn* source = nullptr;  // not owned: the source operator's
    std::vector<Voice> voices;
    double sounding = 0;
};

COp* CreateOpMidiInKey()
{
    return new COpMidiInKey();
}
