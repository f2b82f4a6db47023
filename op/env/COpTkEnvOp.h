// The frame the envelope operators share around a curve: slot 0 the trigger, slots 1 to N the
// curve's inputs in the order Shape::Setup takes them, their remembered values, and the curve
// held by value. Op is the operator class (Clone makes one); the class itself registers its
// settings and ends its constructor with Validate().
//
// kFollow: the curve follows its inputs on every tick, so a change bends the rest of a running
// curve; an optional slot N + 1 resets it, and output 1 tells whether it runs.
// kAtTrigger: the inputs take effect only at a trigger, and a trigger restarts a running curve
// from its first step; one output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/COp.h"

enum class EnvInputs {
    kFollow,
    kAtTrigger
};

template <class Op, class Shape, size_t N, EnvInputs kInputs>
class COpTkEnvOp : public COp {
public:
    COp* Clone() const override
    {
        Op* copy = new Op();
        copy->Assign(*this);
        COpTkEnvOp& frame = *copy;
        frame.shape = shape;
        for (size_t k = 0; k < N; ++k)
            frame.cache[k] = cache[k];
        copy->Validate();
        return copy;
    }

    void Update() override { Setup(std::make_index_sequence<N>{}); }

    void Reset() override
    {
        shape.Start();
        COp::Reset();
    }

    // kFollow: a reset zeroes the outputs before the shape slots are read.
    EReads Reads(std::vector<uint32_t>& slots) const override
    {
        bool resets = false;
        if constexpr (kInputs == EnvInputs::kFollow) {
            ConnectedSlots(slots, kResetSlot, kResetSlot + 1);
            resets = Connected(kResetSlot);
        }
        ConnectedSlots(slots, kFirstShapeSlot, kFirstShapeSlot + N);
        ConnectedSlots(slots, kTriggerSlot, kTriggerSlot + 1);
        return resets ? EReads::kFirstAcyclic : EReads::kFirst;
    }

    ProcEachFn ProcEach() const override { return &ProcEachOf<Op>; }
    BlockFn Block() const override { return &BlockOf<Op>; }

    void Proc() override { Compute<false>(); }

    template <bool kPlanned>
    void Compute()
    {
        if (!Begin<kPlanned>())
            return;
        Sample<kPlanned>([this](uint32_t slot) { return In<kPlanned>(slot); });
    }

    // The planned form sample by sample, the slots read from the block's arrays. A curve that
    // takes its inputs only at a trigger and can run several steps at once (Shape::Run) runs
    // from one trigger to the next that way, the triggering samples one by one.
    void ComputeBlock(const double* const* in, double* const* out, uint32_t n)
    {
        if constexpr (kInputs == EnvInputs::kAtTrigger &&
                      requires(double* y) { shape.Run(y, n); }) {
            const double* trigger = in[kTriggerSlot];
            double* value = out[kValueOut];
            uint32_t i = 0;
            while (i < n) {
                if (trigger[i] > 0) {
                    Sample<true>([in, i](uint32_t slot) { return in[slot][i]; });
                    value[i] = this->out[kValueOut];
                    ++i;
                    continue;
                }
                uint32_t end = i + 1;
                while (end < n && !(trigger[end] > 0))
                    ++end;
                shape.Run(value + i, end - i);
                i = end;
            }
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            Sample<true>([in, i](uint32_t slot) { return in[slot][i]; });
            out[kValueOut][i] = this->out[kValueOut];
            if constexpr (kInputs == EnvInputs::kFollow)
                out[kRunningOut][i] = this->out[kRunningOut];
        }
    }

protected:
    static constexpr uint32_t kTriggerSlot = 0;
    static constexpr uint32_t kFirstShapeSlot = 1;
    static constexpr uint32_t kResetSlot = N + 1;
    static constexpr uint32_t kInputCount = kInputs == EnvInputs::kFollow ? N + 2 : N + 1;
    static constexpr uint32_t kValueOut = 0;
    static constexpr uint32_t kRunningOut = 1;
    static constexpr uint32_t kOutputCount = kInputs == EnvInputs::kFollow ? 2 : 1;

    COpTkEnvOp() : COp(kInputCount, kOutputCount)
    {
        if constexpr (kInputs == EnvInputs::kFollow)
            SetOptional(kResetSlot);
    }

    // The remembered value of a shape slot, for the classes that register it as a setting.
    double& Cached(uint32_t slot) { return cache[slot - kFirstShapeSlot]; }

    Shape shape;

private:
    // One sample, each slot read through read(slot).
    template <bool kPlanned, class Read>
    void Sample(Read read)
    {
        if constexpr (kInputs == EnvInputs::kFollow) {
            if (Connected(kResetSlot) && read(kResetSlot) > 0)
                Reset();
        }

        double value[N];
        auto readShape = [&] {
            for (size_t k = 0; k < N; ++k)
                value[k] = read(kFirstShapeSlot + k);
        };
        // Where a read computes nothing, shape inputs that count only at a trigger are read there.
        constexpr bool kShapeAtTrigger = kPlanned && kInputs == EnvInputs::kAtTrigger;
        if constexpr (!kShapeAtTrigger)
            readShape();
        if constexpr (kInputs == EnvInputs::kFollow)
            Remember(value);

        if (read(kTriggerSlot) > 0) {
            if constexpr (kShapeAtTrigger)
                readShape();
            if constexpr (kInputs == EnvInputs::kAtTrigger)
                Remember(value);
            shape.Start();
            shape.active = 1;
        }

        if constexpr (kInputs == EnvInputs::kFollow)
            out[kRunningOut] = shape.active == 1 ? 1.0 : 0.0;
        out[kValueOut] = shape.Next();
    }

    // A new set of inputs, told apart by exact !=, sets the curve up again.
    void Remember(const double (&value)[N])
    {
        bool changed = false;
        for (size_t k = 0; k < N; ++k)
            changed = changed || value[k] != cache[k];
        if (!changed)
            return;
        for (size_t k = 0; k < N; ++k)
            cache[k] = value[k];
        Update();
    }

    template <size_t... K>
    void Setup(std::index_sequence<K...>)
    {
        shape.Setup(cache[K]...);
    }

    // Cache
    double cache[N] = {};
};

template <class Op, class Shape, size_t N>
using COpTkEnv1Op = COpTkEnvOp<Op, Shape, N, EnvInputs::kFollow>;

template <class Op, class Shape, size_t N>
using COpTkEnv2Op = COpTkEnvOp<Op, Shape, N, EnvInputs::kAtTrigger>;
