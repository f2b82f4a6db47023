// Half cosine from a start level to an end level: t runs from -π/2 to π/2.
#pragma once

#include <cmath>
#include <cstdint>

#include "COpConst.h"
#include "COpTkEnv.h"

// A running curve moves t by dt per call and maps sin(t) onto the span between the two levels.
// Next() hands out the value stored before the call, then prepares the following one. Start()
// rewinds t, which Setup() does not do.
template <class T>
class COpTkEnv1Sin : public COpTkEnv<T> {
public:
    // (duration, start level, end level)
    void Setup(T duration, T start, T end)
    {
        this->startLevel = start;
        endLevel = end;
        if (duration <= 0) {
            length = 0;
            dt = 0;
            k = 0;
            return;
        }
        length = op::EnvLength(op::EnvRound(duration));
        // The points have length - 1 gaps between them, so a length of 5 makes dt a quarter of pi.
        dt = op::kPi / (static_cast<T>(length) - 1);
        k = end - start;
    }

    void Start() override
    {
        COpTkEnv<T>::Start();
        t = -op::kHalfPi;
    }

    T Next() override
    {
        if (!this->active)
            return this->counter == 0 ? this->startLevel : this->value;
        T v = this->value;
        if (this->counter >= length) {
            this->value = endLevel;
            this->active = 0;
        } else {
            // Going from 0 to 2, the midpoint t = 0 gives (0 + 1) * 0.5 * 2 + 0 = 1.
            this->value = (std::sin(t) + 1) * 0.5 * k + this->startLevel;
            t += dt;
            this->counter += 1;
            if (this->counter == length) {
                this->value = endLevel;
                t = op::kHalfPi;
            }
        }
        return v;
    }

    uint32_t length = 0;
    T t = 0;
    T dt = 0;
    T endLevel = 0;
    T k = 0;
};
