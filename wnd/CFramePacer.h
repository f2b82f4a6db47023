// Holds the frame loop to the display's rate where the buffer swap does not wait for the
// display (no swap interval, as under Xvfb or with the driver's vsync off): a frame starts no
// earlier than one period after the previous one started. Where the swap does wait, a frame
// already took a period and the pacer adds nothing.
#pragma once

#include <chrono>

class CFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double kDefaultRate = 60.0;

    explicit CFramePacer(double hz = kDefaultRate) { SetRate(hz); }

    // The display's refresh rate; an unknown (0) or implausible rate gives 60 Hz.
    void SetRate(double hz)
    {
        if (!(hz >= 24.0 && hz <= 500.0))
            hz = kDefaultRate;
        period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    }
    Clock::duration Period() const { return period; }

    // Called at the end of a frame (after its swap) at `now`: how long to sleep before the next
    // frame begins. A frame that ran late starts the next one at once, without catching up.
    Clock::duration Wait(Clock::time_point now)
    {
        if (!started) {
            started = true;
            frameStart = now;
            return Clock::duration::zero();
        }
        const Clock::time_point next = frameStart + period;
        if (next <= now) {
            frameStart = now;
            return Clock::duration::zero();
        }
        frameStart = next;
        return next - now;
    }

    // The loop paused (minimised, window recreated): the next frame starts a new schedule.
    void Restart() { started = false; }

private:
    Clock::duration period{};
    Clock::time_point frameStart{};
    bool started = false;
};
