/*
 * One position serves both for storing the input and for playing the output. In the forward
 * direction a full block is transformed as the position wraps; in the inverse direction the
 * transform waits for a trigger, and until then the same output block repeats. Update() sizes the
 * buffers and the transform for the length, which Proc() relies on.
 */
#include <algorithm>
#include <vector>

#include "core/COp.h"
#include "spectral/COpTkFFT.h"
#include "spectral/COpTkFFTBlock.h"

// Forward: plays each block's spectrum, in layout order, during the next block. Inverse:
// collects spectrum entries and turns them into samples on a trigger.
class COpTransFFT : public COp {
public:
    enum {
        IN_X,
        IN_TRIGGER,
        IN_COUNT
    };
    enum {
        OUT_VALUE,
        OUT_BLOCK,
        OUT_LENGTH,
        OUT_COUNT
    };
    enum : uint32_t {
        FORWARD = 0,
        INVERSE = 1
    };

    COpTransFFT() : COp(IN_COUNT, OUT_COUNT)
    {
        SetOptional(IN_TRIGGER);
        RegisterUint(length);
        RegisterUint(position);
        RegisterUint(direction);
        Update();
        Reset();
        Validate();
    }
    COp* Clone() const override
    {
        COpTransFFT* copy = new COpTransFFT();
        copy->Assign(*this);
        // Rebuilds the buffers for the copied length and clears them, so the signal state is
        // copied afterwards.
        copy->Update();
        copy->input = input, copy->output = output;
        copy->position = position;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        if (op::IsServableFFTLength(length)) {
            input.assign(length, 0);
            output.assign(length, 0);
            fft.Init(length);
        } else {
            input.clear();
            output.clear();
        }
        position = 0;
        out[OUT_LENGTH] = length;
    }

    // Output 2, the block length Update() set, is kept: it describes the operator, not its
    // signal.
    void Reset() override
    {
        // The size test leaves the buffers alone when the length has changed but Update() has not
        // yet run.
        if (op::IsServableFFTLength(length) && input.size() == length) {
            std::fill(input.begin(), input.end(), 0);
            std::fill(output.begin(), output.end(), 0);
            position = 0;
        }
        out[OUT_VALUE] = 0;
        out[OUT_BLOCK] = 0;
    }

    void Validate() override
    {
        COp::Validate();
        if (!op::IsServableFFTLength(length) || fft.Length() != length)
            invalid = true;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        input[position] = In(IN_X);
        // Read before a transform can overwrite output, so the last entry of the old block is
        // still played.
        out[OUT_VALUE] = output[position];
        position = position + 1;

        if (position >= length) {
            if (direction == FORWARD)
                fft.Forward(input.data(), output.data());
            position = 0;
            // With length 4 the flag rises on tick 3, together with the old block's last entry;
            // entries 0 to 3 of the new spectrum follow on ticks 4 to 7.
            out[OUT_BLOCK] = 1;
        } else {
            out[OUT_BLOCK] = 0;
        }

        // Handled after the current entry is stored, so that entry takes part. The inverse uses
        // the whole buffer: on an early trigger, slots not yet refilled still hold entries from
        // the previous pass. In the forward direction a trigger transforms nothing and just
        // restarts the block.
        if (Connected(IN_TRIGGER) && In(IN_TRIGGER) > 0) {
            if (direction == INVERSE) {
                fft.Inverse(input.data(), output.data());
                fft.Rescale(output.data());
            }
            position = 0;
        }
    }

private:
    // Settings
    uint32_t length = 2;
    uint32_t position = 0;
    // A value other than the two named ones runs neither transform.
    uint32_t direction = FORWARD;

    COpTkFFT<double> fft;
    std::vector<double> input, output;
};

COp* CreateOpTransFFT()
{
    return new COpTransFFT();
}
