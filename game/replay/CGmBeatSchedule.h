// The built-in music's beat generator computed on its own: the main sequencer, its pace and its
// swing, tick for tick as the engine computes them in the music patch, but only at the ticks
// where something happens. The beats it gives are the samples at which the stage sees the beat:
// the sample after the sequencer's wrap, unless that sample carries a restart.
#pragma once

#include <cstdint>

class CGmBeatSchedule {
public:
    // The patch's numbers the beat depends on; the differential test against the engine holds
    // them to the music patch.
    static constexpr double kBeatCentre = 13932.0;
    static constexpr double kPacePerStep = 3.0;
    static constexpr double kSlowest = 100.0;
    static constexpr double kSwing = 0.04875554809405006;
    static constexpr int32_t kSwingSeed = 40692;

    // Everything the beat depends on, as the operators hold it between two samples.
    struct State {
        // The main sequencer
        int32_t index = 0;
        uint32_t tickCount = 1;
        uint32_t wholePeriod = 0;
        double carry = 0.0;
        double periodCache = 0.0;
        double fraction = 0.0;
        bool pending = true;
        // The pace, the swing and their random source
        double pace = 0.0;
        double lastNominal = kBeatCentre;
        int32_t swingItem = 0;
        int32_t swingState = kSwingSeed;
        double swingDepth = 0.0;
        // The host side: what the last computed sample left and what the next one carries
        bool wrapped = false;
        bool restartSeen = false;  // the last sample carried the restart
        bool restartNext = false;
        uint64_t samples = 0;  // computed since the music was prepared
        bool prepared = true;  // no sample computed yet: the preparation's pulses are due

        bool Plausible() const;
        bool operator==(const State&) const = default;
    };

    CGmBeatSchedule() = default;
    explicit CGmBeatSchedule(const State& s) : state(s) {}

    // The next computed sample carries the restart pulse; the stage sees no beat before it.
    void Restart() { state.restartNext = true; }
    // Computes samples up to `end` (exclusive); a beat the stage would see before sample `end`
    // stops it there: then true, with the beat's sample, and the samples before it computed.
    bool NextBeat(uint64_t end, uint64_t& beat);
    uint64_t Samples() const { return state.samples; }

    State state;

private:
    // One sample; true when the sequencer wrapped in it.
    void Tick();
    double Upstream(bool pulse, bool clear, bool patternStart);
    double ReadPeriod(double v);
};
