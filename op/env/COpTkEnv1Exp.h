// Exponential curve from a start level to an end level.
#pragma once

#include <cmath>
#include <cstdint>

#include "env/COpTkEnv.h"

template <class T>
class COpTkEnv1Exp : public COpTkEnv<T> {
public:
    // (duration, start level, end level, curvature). A positive curvature changes fast at the
    // start in either direction: it is flipped for a falling curve.
    void Setup(T duration, T start, T end, T curvature)
    {
        if (curvature == 0)
            curvature = op::kEnvFlatCurvature;
        this->startLevel = start;
        endLevel = end;
        if (duration <= 0) {
            length = 0;
            a = k = 0;
            return;
        }
        T c = end < start ? -curvature : curvature;
        length = op::EnvLength(op::EnvRound(duration));
        // The exponent takes the unrounded duration.
        a = op::EnvGrowth(c / duration);
        k = op::EnvFiniteScale((end - start) / (std::pow(a, duration - 1) - 1));
        if (k == 0)
            a = 0;
    }

    void Start() override
    {
        COpTkEnv<T>::Start();
        g = 1;
    }

    T Next() override
    {
        if (!this->active)
            return this->counter == 0 ? this->startLevel : this->value;
        if (this->counter >= length) {
            this->value = endLevel;
            this->active = 0;
            return this->value;
        }
        this->value = (g - 1) * k + this->startLevel;
        g = g * a;
        this->counter += 1;
        if (this->counter == length) {
            this->value = endLevel;
            g = 1;
        }
        return this->value;
    }

    uint32_t length = 0;
    T g = 1;  // a to the power of the steps taken
    T a = 0;
    T endLevel = 0;
    T k = 0;
};
