// The frame of the one-segment curves from a start level to an end level. Next() returns the
// value before its step, so the first output is the start level itself, and the last step lands
// on exactly the end level. Curve supplies Step(), which moves `value` one step on, and may
// supply Land(), which puts its own parameter at the end of its range on that last step; its
// Setup stores its own shape values and calls SetupSegment.
#pragma once

#include <cstdint>

#include "env/COpTkEnv.h"

template <class T, class Curve>
class COpTkEnv1Segment : public COpTkEnv<T> {
public:
    T Next() override
    {
        if (!this->active)
            return this->counter == 0 ? this->startLevel : this->value;
        T v = this->value;
        if (this->counter >= length) {
            this->value = endLevel;
            this->active = 0;
        } else {
            Self().Step();
            this->counter += 1;
            if (this->counter == length) {
                this->value = endLevel;
                Self().Land();
            }
        }
        return v;
    }

    void Land() {}

    uint32_t length = 0;
    T endLevel = 0;

protected:
    // (duration, start level, end level): false, with a length of 0, when the duration is not
    // positive.
    bool SetupSegment(T duration, T start, T end)
    {
        this->startLevel = start;
        endLevel = end;
        if (duration <= 0) {
            length = 0;
            return false;
        }
        length = op::EnvLength(op::EnvRound(duration));
        return true;
    }

private:
    Curve& Self() { return static_cast<Curve&>(*this); }
};

// One-segment curves driven by a parameter t that runs from Curve::kFrom in steps of
// kSpan / (length - 1) and lands on Curve::kTo. Curve supplies At(t), the value at t.
template <class T, class Curve>
class COpTkEnv1Sweep : public COpTkEnv1Segment<T, Curve> {
public:
    void Start() override
    {
        COpTkEnv<T>::Start();
        t = Curve::kFrom;
    }

    void Step()
    {
        this->value = static_cast<const Curve&>(*this).At(t);
        t += dt;
    }

    void Land() { t = Curve::kTo; }

    T t = 0;
    T dt = 0;

protected:
    // As SetupSegment, with the step of t; dt stays 0 without a length.
    bool SetupSweep(T duration, T start, T end)
    {
        if (!this->SetupSegment(duration, start, end)) {
            dt = 0;
            return false;
        }
        dt = Curve::kSpan / (static_cast<T>(this->length) - 1);
        return true;
    }
};
