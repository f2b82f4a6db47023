// Quadratic Bezier curve from a start level to an end level through a control level.
#pragma once

#include <cstdint>

#include "COpTkEnv.h"

// Each Next() on a running curve returns the value stored before the call and works out the
// following one, so the output lags t by one step. Setup() sets the shape without rewinding;
// Start() puts t back to 0.
template <class T>
class COpTkEnv1Bezier2 : public COpTkEnv<T> {
public:
    // (duration, start level, end level, control level)
    void Setup(T duration, T start, T end, T control)
    {
        this->startLevel = start;
        endLevel = end;
        if (duration <= 0) {
            length = 0;
            dt = 0;
            cp = 0;
            return;
        }
        length = op::EnvLength(op::EnvRound(duration));
        // A length of 5 gives steps of 0.25. A length of 1 makes dt infinite, but Next()
        // overwrites t with 1 after that only step.
        dt = 1 / (static_cast<T>(length) - 1);
        cp = control;
    }

    void Start() override
    {
        COpTkEnv<T>::Start();
        t = 0;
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
            this->value = (1 - t) * (1 - t) * this->startLevel + 2 * t * (1 - t) * cp +
                          t * t * endLevel;
            t += dt;
            this->counter += 1;
            if (this->counter == length) {
                // The last step takes the end level itself, so rounding in the accumulated t
                // leaves no error.
                this->value = endLevel;
                t = 1;
            }
        }
        return v;
    }

    uint32_t length = 0;
    T t = 0;
    T dt = 0;
    T endLevel = 0;
    T cp = 0;
};
