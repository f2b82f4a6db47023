// Straight line from a start level to an end level. Next() returns the value before its step,
// so the first output is the start level itself.
#pragma once

#include <cstdint>

#include "COpTkEnv.h"

template <class T>
class COpTkEnv1Lin : public COpTkEnv<T> {
public:
    // (duration, start level, end level)
    void Setup(T duration, T start, T end)
    {
        this->startLevel = start;
        endLevel = end;
        if (duration <= 0) {
            length = 0;
            step = 0;
            return;
        }
        length = op::EnvLength(op::EnvRound(duration));
        // Infinite for a length of 1, whose only step ends at the end level before it is used.
        step = (end - start) / (static_cast<T>(length) - 1);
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
            this->value += step;
            this->counter += 1;
            if (this->counter == length)
                this->value = endLevel;
        }
        return v;
    }

    uint32_t length = 0;
    T step = 0;
    T endLevel = 0;
};
