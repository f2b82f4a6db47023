// Straight line from a start level to an end level.
#pragma once

#include "env/COpTkEnv1Segment.h"

template <class T>
class COpTkEnv1Lin : public COpTkEnv1Segment<T, COpTkEnv1Lin<T>> {
public:
    // (duration, start level, end level)
    void Setup(T duration, T start, T end)
    {
        if (!this->SetupSegment(duration, start, end)) {
            step = 0;
            return;
        }
        // Infinite for a length of 1, whose only step ends at the end level before it is used.
        step = (end - start) / (static_cast<T>(this->length) - 1);
    }

    void Step() { this->value += step; }

    T step = 0;
};
