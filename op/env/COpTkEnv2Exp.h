// Exponential attack from 0 to 1 and exponential decay back to 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "env/COpTkEnv.h"

template <class T>
class COpTkEnv2Exp : public COpTkEnv<T> {
public:
    // (duration, attack fraction, attack curvature, decay curvature). A positive decay
    // curvature falls fast first.
    void Setup(T duration, T attackFraction, T curvature1, T curvature2)
    {
        if (attackFraction < 0)
            attackFraction = 0;
        if (attackFraction > 1)
            attackFraction = 1;
        if (curvature1 == 0)
            curvature1 = op::kEnvFlatCurvature;
        T decayCurvature = -curvature2;
        if (curvature2 == 0)
            decayCurvature = op::kEnvFlatCurvature;
        if (duration < 0)
            duration = 0;
        // The decay gets what the rounded attack leaves, so the total holds: duration 10 at 0.25
        // gives p = 3 and q = 7, where rounding 2.5 and 7.5 separately would give 11 steps.
        T p = op::EnvRound(duration * attackFraction);
        T q = op::EnvRound(duration - p);

        if (p == 0) {
            a1 = k1 = 0;
        } else {
            a1 = op::EnvGrowth(curvature1 / p);
            // Scales the growth so that (a1^(p-1) - 1) * k1 is 1 on the last attack step. For p =
            // 3 the attack is 0, 1 / (a1 + 1), 1.
            k1 = op::EnvFiniteScale(1 / (std::pow(a1, p - 1) - 1));
            if (k1 == 0)
                a1 = 0;
        }
        if (attackFraction == 1) {
            a2 = k2 = 0;
        } else {
            a2 = op::EnvGrowth(decayCurvature / q);
            k2 = op::EnvFiniteScale(1 / (std::pow(a2, q - 1) - 1));
            if (k2 == 0)
                a2 = 0;
        }
        length1 = op::EnvLength(p);
        // An attack of no steps still takes one, which outputs the peak at once. That step comes
        // out of the decay, since length2 stays p + q.
        if (length1 == 0)
            length1 = 1;
        length2 = op::EnvLength(p + q);
    }

    void Start() override
    {
        COpTkEnv<T>::Start();
        g = 1;
    }

    T Next() override
    {
        if (!this->active)
            return 0;
        uint32_t i = this->counter;
        if (i >= length2) {
            this->value = 0;
            this->active = 0;
            return 0;
        }
        if (i < length1) {
            this->value = (g - 1) * k1;
            g = g * a1;
            this->counter = i + 1;
            // Landing on exactly 1 removes rounding error, and g = 1 restarts the power for the
            // decay. The decay also begins at 1, so the peak is output twice when both segments
            // have steps.
            if (this->counter == length1) {
                this->value = 1.0;
                g = 1;
            }
        } else {
            this->value = 1 - (g - 1) * k2;
            g = g * a2;
            this->counter = i + 1;
        }
        return this->value;
    }

    // n calls of Next() into y[], a segment at a time: the same steps in the same order, with
    // the checks a step makes taken once a segment.
    void Run(T* y, uint32_t n)
    {
        uint32_t j = 0;
        while (j < n) {
            if (!this->active) {
                std::fill(y + j, y + n, T(0));
                return;
            }
            const uint32_t i = this->counter;
            if (i >= length2) {
                y[j++] = Next();
                continue;
            }
            T v = this->value;
            T h = g;
            if (i < length1) {
                // A curve shorter than its attack ends within it.
                const uint32_t steps = std::min(n - j, std::min(length1, length2) - i);
                for (uint32_t s = 0; s < steps; ++s) {
                    v = (h - 1) * k1;
                    h = h * a1;
                    y[j + s] = v;
                }
                j += steps;
                this->counter = i + steps;
                if (this->counter == length1) {
                    v = 1.0;
                    h = 1;
                    y[j - 1] = v;
                }
            } else {
                const uint32_t steps = std::min(n - j, length2 - i);
                for (uint32_t s = 0; s < steps; ++s) {
                    v = 1 - (h - 1) * k2;
                    h = h * a2;
                    y[j + s] = v;
                }
                j += steps;
                this->counter = i + steps;
            }
            this->value = v;
            g = h;
        }
    }

    uint32_t length1 = 0;  // attack steps
    uint32_t length2 = 0;  // all steps
    T g = 1;  // a1 or a2 to the power of the steps taken in the segment
    T a1 = 0;
    T a2 = 0;
    // Negative when a1 is below 1, which keeps (g - 1) * k1 rising.
    T k1 = 0;
    T k2 = 0;
};
