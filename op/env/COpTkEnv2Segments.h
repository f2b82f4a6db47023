// The frame of the two-segment curves driven by a parameter t: an attack from 0 to 1 in which
// t runs from 0 over Curve::kSpan, ending on exactly 1, then a decay in which t runs from
// Curve::kDecayStart over kSpan again. Curve supplies kSpan, kDecayStart, Attack(t) and
// Decay(t); its Setup clamps and stores its own shape values and calls SetupSegments.
#pragma once

#include <cstdint>

#include "env/COpTkEnv.h"

template <class T, class Curve>
class COpTkEnv2Segments : public COpTkEnv<T> {
public:
    void Start() override
    {
        COpTkEnv<T>::Start();
        t = 0;
    }

    T Next() override
    {
        if (!this->active)
            return 0;
        if (this->counter >= length2) {
            this->value = 0;
            this->active = 0;
            return 0;
        }
        if (this->counter < length1) {
            this->value = Self().Attack(t);
            t += dt1;
            this->counter += 1;
            if (this->counter == length1) {
                this->value = 1.0;
                t = Curve::kDecayStart;
            }
        } else {
            this->value = Self().Decay(t);
            t += dt2;
            this->counter += 1;
        }
        return this->value;
    }

    uint32_t length1 = 0;  // attack steps
    uint32_t length2 = 0;  // all steps
    T t = 0;
    T dt1 = 0;
    T dt2 = 0;

protected:
    // (duration, attack fraction): the steps of t and the lengths of both segments.
    void SetupSegments(T duration, T attackFraction)
    {
        if (attackFraction < 0)
            attackFraction = 0;
        if (attackFraction > 1)
            attackFraction = 1;
        if (duration < 0)
            duration = 0;
        T p = op::EnvRound(duration * attackFraction);
        T q = op::EnvRound(duration - p);
        dt1 = p == 0 ? 0 : Curve::kSpan / (p - 1);
        dt2 = attackFraction == 1 ? 0 : Curve::kSpan / (q - 1);
        length1 = op::EnvLength(p);
        if (length1 == 0)
            length1 = 1;
        length2 = op::EnvLength(p + q);
    }

private:
    const Curve& Self() const { return static_cast<const Curve&>(*this); }
};
