// Quadratic Bezier attack from 0 to 1 and decay from 1 to 0, each through its own control
// level; a control level outside [0, 1] overshoots.
#pragma once

#include <cstdint>

#include "COpTkEnv.h"

template <class T>
class COpTkEnv2Bzr : public COpTkEnv<T> {
public:
    // (duration, attack fraction, attack control level, decay control level)
    void Setup(T duration, T attackFraction, T control1, T control2)
    {
        if (attackFraction < 0)
            attackFraction = 0;
        if (attackFraction > 1)
            attackFraction = 1;
        if (duration < 0)
            duration = 0;
        T p = op::EnvRound(duration * attackFraction);
        T q = op::EnvRound(duration - p);
        dt1 = p == 0 ? 0 : 1 / (p - 1);
        dt2 = attackFraction == 1 ? 0 : 1 / (q - 1);
        c1 = control1;
        c2 = control2;
        length1 = op::EnvLength(p);
        if (length1 == 0)
            length1 = 1;
        length2 = op::EnvLength(p + q);
    }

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
            this->value = 2 * c1 * t * (1 - t) + t * t;
            t += dt1;
            this->counter += 1;
            if (this->counter == length1) {
                this->value = 1.0;
                t = 0;
            }
        } else {
            this->value = (1 - t) * (1 - t) + 2 * c2 * t * (1 - t);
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
    T c1 = 0;
    T c2 = 0;
};
