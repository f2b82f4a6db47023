/*
 * Proc() collects samples in input while playing output from the same position. The tick that
 * fills the block runs the forward transform, the gains, the inverse and the rescaling, then
 * starts again at position 0. Update() must have sized the buffers and the transform for the
 * current length before that; Validate() marks the operator invalid if they disagree.
 */
#include <algorithm>
#include <vector>

#include "core/COp.h"
#include "spectral/COpTkFFT.h"
#include "spectral/COpTkFFTBlock.h"

// Filters block by block: each full block's spectrum entries are weighted by the gain slots
// (slot 2 + j weights entry j) and the block is played back one block later.
class COpFltFFT : public COp {
public:
    enum {
        IN_X,
        IN_CLEAR,
        IN_GAIN0,
        IN_COUNT
    };

    COpFltFFT() : COp(IN_COUNT, 1)
    {
        SetOptional(IN_CLEAR);
        SetOptional(IN_GAIN0);
        RegisterUint(length);
        RegisterUint(position);
        Update();
        Reset();
        Validate();
    }
    COp* Clone() const override
    {
        COpFltFFT* copy = new COpFltFFT();
        copy->Assign(*this);
        // Must follow Assign(), since it sizes the buffers for the copied length, and precede the
        // copies below, since it zeroes the buffers and the position.
        copy->Update();
        copy->input = input, copy->spectrum = spectrum, copy->output = output;
        copy->position = position;
        copy->Validate();
        return copy;
    }

    void Update() override
    {
        if (!op::IsServableFFTLength(length))
            return;
        input.assign(length, 0);
        spectrum.assign(length, 0);
        output.assign(length, 0);
        position = 0;
        fft.Init(length);
    }

    void Reset() override
    {
        if (op::IsServableFFTLength(length) && input.size() == length) {
            std::fill(input.begin(), input.end(), 0);
            std::fill(spectrum.begin(), spectrum.end(), 0);
            std::fill(output.begin(), output.end(), 0);
            position = 0;
        }
        COp::Reset();
    }

    void Validate() override
    {
        COp::Validate();
        // The second test catches a length that changed after Update() last built the transform.
        if (!op::IsServableFFTLength(length) || fft.Length() != length)
            invalid = true;
    }

    void Proc() override
    {
        if (!BeginProc())
            return;

        if (Connected(IN_CLEAR) && In(IN_CLEAR) > 0)
            Reset();

        input[position] = In(IN_X);
        position = position + 1;

        if (position < length) {
            // These ticks do not use the gains, which count only on the tick that completes a
            // block.
            for (uint32_t k = IN_GAIN0; k < inCount; ++k)
                Pull(k);
            // The position has already advanced, so with length 4 the sample taken on tick 0 comes
            // out on tick 3, when the fresh output[0] is played.
            out[0] = output[position];
            return;
        }

        fft.Forward(input.data(), spectrum.data());
        // With length 8, slots 2 to 6 weight the real parts of bins 0 to 4 and slots 7 to 9 the
        // imaginary parts of bins 1 to 3. Scaling bin 1 without turning its phase thus takes equal
        // gains in slots 3 and 7. An unconnected slot silences its entry; entries beyond the last
        // slot pass unchanged.
        for (uint32_t j = 0; IN_GAIN0 + j < inCount; ++j) {
            double gain = Connected(IN_GAIN0 + j) ? In(IN_GAIN0 + j) : 0.0;
            // Gain slots past the last spectrum entry are pulled but weight nothing.
            if (j < length)
                spectrum[j] = gain * spectrum[j];
        }
        fft.Inverse(spectrum.data(), output.data());
        fft.Rescale(output.data());
        position = 0;
        out[0] = output[0];
    }

private:
    // Settings
    uint32_t length = 1;
    uint32_t position = 0;

    COpTkFFT<double> fft;
    std::vector<double> input, spectrum, output;
};

COp* CreateOpFltFFT()
{
    return new COpFltFFT();
}
