#include <cmath>

#include "core/COp.h"
#include "logic/COpTkLogic.h"

// Tempo in beats per minute to samples per beat, and note number to frequency.
class COpConverter : public COp {
public:
    enum {
        IN_TEMPO,
        IN_NOTE,
        IN_REFERENCE,
        IN_COUNT
    };
    enum {
        OUT_SAMPLES_PER_BEAT,
        OUT_FREQUENCY,
        OUT_COUNT
    };

    COpConverter() : COp(IN_COUNT, OUT_COUNT)
    {
        SetAllOptional();
        Reset();
        Validate();
    }
    COp* Clone() const override
    {
        COpConverter* copy = new COpConverter();
        copy->Assign(*this);
        copy->tempo = tempo;
        copy->note = note;
        copy->reference = reference;
        copy->Validate();
        return copy;
    }

    // The outputs follow the remembered inputs, not zero.
    void Reset() override
    {
        SetSamplesPerBeat();
        SetFrequency();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_TEMPO)) {
            double t = In(IN_TEMPO);
            if (t != tempo) {
                tempo = t;
                SetSamplesPerBeat();
            }
        }

        if (Connected(IN_NOTE)) {
            double n = In(IN_NOTE);
            double r = Connected(IN_REFERENCE) ? In(IN_REFERENCE) : 440.0;
            if (n != note || r != reference) {
                note = n;
                reference = r;
                SetFrequency();
            }
        }
    }

private:
    // A result that is not finite (a tempo near 0, a NaN input) keeps the last one.
    void SetSamplesPerBeat()
    {
        double samples = tempo == 0 ? 0.0 : 2646000 / tempo;  // 44100 * 60
        if (std::isfinite(samples))
            out[OUT_SAMPLES_PER_BEAT] = samples;
    }
    void SetFrequency()
    {
        double hertz = std::pow(2.0, (note - 9) / 12) * (reference * 0.03125);
        if (std::isfinite(hertz))
            out[OUT_FREQUENCY] = hertz;
    }

    // Remembered inputs
    double tempo = 0;
    double note = 0;
    double reference = 440;
};

COp* CreateOpConverter()
{
    return new COpConverter();
}
