// The game's time: the frame clock with the paused stretches left out. While held it stands
// still, and after a release it goes on from where it stood, never back. The play state reads
// only this clock, so a pause needs no time stamp moved.
#pragma once

#include <algorithm>
#include <limits>

#include "Clock.h"

class CGmGameClock {
public:
    explicit CGmGameClock(const FrameClock& clock) : clock(clock) {}

    // The frame time and the live reading, as the frame clock gives them, less the time held.
    double FrameTime() const { return held ? heldAt : std::max(clock.frameTime - left, notBefore); }
    double Seconds() const { return held ? heldAt : std::max(clock.Seconds() - left, notBefore); }

    bool Held() const { return held; }
    void Hold()
    {
        if (held)
            return;
        heldAt = FrameTime();
        holdStart = clock.frameTime;
        held = true;
    }
    // Up to now, not to the last frame: paused frames are far apart, and the game must not count
    // that gap. The next frame's time, taken before now, is held back to where the game stood.
    void Release()
    {
        if (!held)
            return;
        left += clock.Seconds() - holdStart;
        notBefore = heldAt;
        held = false;
    }
    // The frame clock was restarted: the game's clock follows it again from its new start.
    void Reset()
    {
        held = false;
        left = 0.0;
        notBefore = -std::numeric_limits<double>::infinity();
    }

private:
    const FrameClock& clock;
    bool held = false;
    double heldAt = 0.0;  // the game's time while held
    double holdStart = 0.0;  // the frame clock's frame time when the hold began
    double left = 0.0;  // the frame clock's seconds held so far
    double notBefore = -std::numeric_limits<double>::infinity();
};
