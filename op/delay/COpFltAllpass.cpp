/*
 * Runs feedback and feedforward through a single line by storing the sum w instead of the input or
 * the output. With a gain of 0.5, an impulse of 1 first gives -0.5; when it returns from the line,
 * w is 0.5 and the output 0.75.
 */
#include "core/COp.h"
#include "delay/COpTkDelayLine.h"

// An all-pass filter on one rounded delay line of D samples.
class COpFltAllpass : public COp {
public:
    enum {
        IN_X,
        IN_GAIN,
        IN_DELAY,
        IN_COUNT
    };

    COpFltAllpass() : COp(IN_COUNT, 1)
    {
        line.Resize(257);
        line.Resize(1);
        Validate();
    }

    COp* Clone() const override
    {
        COpFltAllpass* copy = new COpFltAllpass();
        copy->Assign(*this);
        copy->line.CopyFrom(line);
        copy->delay = delay;
        copy->Validate();
        return copy;
    }

    void Update() override { line.Resize(line.delay + 1); }

    void Reset() override
    {
        line.Clear();
        COp::Reset();
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        double x = In(IN_X);
        double g = In(IN_GAIN);
        double d = In(IN_DELAY);
        // The line is set only when the input changes, which is why Clone() copies `delay` along
        // with the line.
        if (d != delay) {
            delay = d;
            line.SetDelayInt(d);
        }

        double r = line.ReadInt();
        double w = g * r + x;
        // Written after the read, because w depends on r.
        line.Write(w);
        out[0] = r - g * w;
    }

private:
    // Remembered
    double delay = 1.0;

    // History
    COpTkDelayLine<> line;
};

COp* CreateOpFltAllpass()
{
    return new COpFltAllpass();
}
