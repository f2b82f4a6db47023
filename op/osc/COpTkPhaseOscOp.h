// The frame the direct oscillators share: an unwrapped phase in radians that advances by inc
// each sample, an offset from the phase input, a reset slot, and a pulse on each whole cycle of
// the phase value p. Op names its slots IN_FREQ, IN_PHASE, ..., IN_RESET, IN_COUNT (any between
// IN_PHASE and IN_RESET are its own) and supplies every hook, empty (or the frame's helper)
// where the class has nothing of its own, so that a misspelt hook does not compile instead of
// doing nothing:
//   Wave()            one sample: pulls the class's own slots, sets p and advances phase by inc;
//   CloneState(from)  copies the class's own state into a clone;
//   Tune(f)           sets inc from the frequency; TuneCached(f) is the usual one, which
//                     recomputes it only when the frequency differs by exact !=;
// and may supply, for the planned evaluation (without it the class is pulled, which is always
// right, only slower):
//   WaveReads(slots)  the slots Wave() reads, false when it reads them under a condition.
// Construction: the frame marks its optional slots and registers its settings, cycle and phase
// (the first of their lists); the class marks its own, registers its own unsigned settings and
// ends its constructor with Validate().
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

#include "core/COp.h"
#include "core/COpConst.h"
#include "osc/COpTkOsc.h"

template <class Op>
class COpTkPhaseOscOp : public COp {
public:
    enum {
        OUT_WAVE,
        OUT_CYCLE,
        OUT_COUNT
    };

    COp* Clone() const override
    {
        Op* copy = new Op();
        copy->Assign(*this);
        COpTkPhaseOscOp& frame = *copy;
        frame.offset = offset;
        frame.inc = inc;
        frame.freqCache = freqCache;
        frame.p = p;
        copy->CloneState(static_cast<const Op&>(*this));
        copy->Validate();
        return copy;
    }

    void Reset() override
    {
        COp::Reset();
        p = 0;
        cycle = 0;
        phase = 0;
    }

    // A reset zeroes the outputs before the frequency is read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        ConnectedSlots(slots, Op::IN_RESET, Op::IN_RESET + 1);
        ConnectedSlots(slots, Op::IN_FREQ, Op::IN_FREQ + 1);
        ConnectedSlots(slots, Op::IN_PHASE, Op::IN_PHASE + 1);
        if (!static_cast<const Op&>(*this).WaveReads(slots))
            return EReads::kPulled;
        return Connected(Op::IN_RESET) ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<Op>; }

    // A class whose Wave() reads no slot and nothing but its own state says so with
    // `static constexpr bool kWaveOfStateOnly = true`; its samples can then be computed a block
    // at a time.
    BlockFn Block() const override
    {
        if constexpr (requires { requires Op::kWaveOfStateOnly; })
            return &BlockOf<Op>;
        return nullptr;
    }

    // Compute<true>() sample by sample, the slots read from the block's arrays. A class whose
    // wave is a function of the phase value alone (`static double WaveAt(double p)`, Wave()
    // being p = offset + phase, phase = phase + inc, WaveAt(p)) and whose Tune is TuneCached has
    // it in loops instead: the phase values, parked in the pulse array, with the waves, then the
    // pulses from them (only the last one where nobody reads the pulses).
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        const bool resets = Connected(Op::IN_RESET);
        const bool phases = Connected(Op::IN_PHASE);
        if constexpr (requires(double x) { Op::WaveAt(x); }) {
            if (!resets && n > 0) {
                WaveBlock(in[Op::IN_FREQ], phases ? in[Op::IN_PHASE] : nullptr, out[OUT_WAVE],
                          out[OUT_CYCLE], n);
                return;
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (resets && in[Op::IN_RESET][i] > 0)
                Reset();
            Self().Tune(in[Op::IN_FREQ][i]);
            if (phases)
                offset = in[Op::IN_PHASE][i] * op::kTwoPi;
            out[OUT_WAVE][i] = Self().Wave();
            out[OUT_CYCLE][i] = op::CyclePulse(p, cycle);
        }
    }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;

        if (Connected(Op::IN_RESET) && In<kPlanned>(Op::IN_RESET) > 0)
            Reset();

        Self().Tune(In<kPlanned>(Op::IN_FREQ));
        if (Connected(Op::IN_PHASE))
            offset = In<kPlanned>(Op::IN_PHASE) * op::kTwoPi;

        out[OUT_WAVE] = Self().Wave();
        out[OUT_CYCLE] = op::CyclePulse(p, cycle);
    }

protected:
    COpTkPhaseOscOp() : COp(Op::IN_COUNT, OUT_COUNT)
    {
        SetOptional(Op::IN_PHASE);
        SetOptional(Op::IN_RESET);
        RegisterInt(cycle);
        RegisterReal(phase);
        static_assert(
            requires(Op & op, const Op& from, double x) {
                {
                    op.Wave()
                    } -> std::same_as<double>;
                op.Tune(x);
                op.CloneState(from);
            },
            "a phase oscillator supplies Wave, Tune and CloneState");
    }

    // The frame's own answer: right for a class without slots of its own.
    bool WaveReads(std::vector<uint32_t>&) const { return Op::IN_RESET == Op::IN_PHASE + 1; }

    void TuneCached(double f)
    {
        if (f != freqCache) {
            inc = f * op::kTwoPi / op::kSampleRate;
            freqCache = f;
        }
    }

    // Settings
    int32_t cycle = 0;
    double phase = 0;

    // State
    double offset = 0;
    double inc = 0;
    double freqCache = 0;
    double p = 0;

private:
    Op& Self() { return static_cast<Op&>(*this); }

    void WaveBlock(const double* freq, const double* phaseIn, double* wave, double* pulse,
                   uint32_t n)
    {
        // Where every frequency of the block has the first one's bits, tuning to each again
        // leaves inc as the first left it, and the phase runs on through the calls of the wave.
        TuneCached(freq[0]);
        const uint64_t first = std::bit_cast<uint64_t>(freq[0]);
        uint64_t differ = 0;
        for (uint32_t i = 1; i < n; ++i)
            differ |= std::bit_cast<uint64_t>(freq[i]) ^ first;
        const bool steady = !phaseIn && differ == 0;
        double at = phase;
        if (steady) {
            const double from = offset;
            const double step = inc;
            for (uint32_t i = 0; i < n; ++i) {
                const double x = from + at;
                at = at + step;
                pulse[i] = x;
                wave[i] = Op::WaveAt(x);
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                TuneCached(freq[i]);
                if (phaseIn)
                    offset = phaseIn[i] * op::kTwoPi;
                pulse[i] = offset + at;
                at = at + inc;
            }
            for (uint32_t i = 0; i < n; ++i)
                wave[i] = Op::WaveAt(pulse[i]);
        }
        phase = at;
        p = pulse[n - 1];
        if (this->ReadInBlock(OUT_CYCLE)) {
            for (uint32_t i = 0; i < n; ++i)
                pulse[i] = op::CyclePulse(pulse[i], cycle);
            return;
        }
        // Each pulse leaves cycle at its own phase value's count: the one before the last
        // gives the count the last is told from.
        if (n > 1)
            op::CyclePulse(pulse[n - 2], cycle);
        pulse[n - 1] = op::CyclePulse(pulse[n - 1], cycle);
    }
};
