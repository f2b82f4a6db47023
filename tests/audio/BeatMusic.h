// A small music patch with the host interface wired as the game expects: a step sequencer
// counting 0, 1 and wrapping every second step, its wrap pulse the beat on patchToHost[0],
// hostToPatch[1] its restart, hostToPatch[2] the seed into an adder; a blip on every step.
#pragma once

#include <string>

#include "../op/PatchHarness.h"

namespace test {

// stepPeriod in samples; a beat is two steps. With a drone, the taps add a counter of its own
// that reads only constants (a part that computes a block at a time) to the blips.
inline std::string BeatMusic(double stepPeriod, double level = 0.35, bool drone = false)
{
    const std::string taps =
        drone
            ? OpLine("Nop", 0x1, 0, {{0x300, 0, 0}}, {0}) +
                  OpLine("Nop", 0x2, 0, {{0x301, 0, 0}}, {0}) +
                  OpLine("Add", 0x300, 0x10, {{0x7, 0, 0}, {0x312, 0, 0}}, {0}) +
                  OpLine("Add", 0x301, 0x10, {{0x7, 1, 0}, {0x312, 0, 0}}, {0}) +
                  OpLine("Mul", 0x312, 0x10, {{0x310, 0, 0}, {0x313, 0, 0}}, {0}) +
                  OpLine("Value", 0x313, 0xc, {}, {0.05}) +
                  OpLine("Step", 0x310, 0, {{0x311, 0, 0}, {0, 0, 1}, {0x314, 0, 1}, {0, 0, 1}},
                         {0, 0, 0, 0}, {0, 1}, {1, 0}, {0, 0, 0}) +
                  OpLine("Value", 0x311, 0xc, {}, {7}) + OpLine("Value", 0x314, 0xc, {}, {5})
            : OpLine("Nop", 0x1, 0, {{0x7, 0, 0}}, {0}) + OpLine("Nop", 0x2, 0, {{0x7, 1, 0}}, {0});
    return " " + taps + OpLine("Value", 0x3, 0xc, {}, {-1}) + OpLine("Value", 0x4, 0xc, {}, {1}) +
           OpLine("Clip", 0x6, 0, {{0xb2, 1, 0}, {0x4, 0, 0}, {0x3, 0, 0}}, {0}, {}, {0}) +
           OpLine("FileWav", 0x7, 0, {{0x6, 0, 0}, {0x6, 0, 0}, {0, 0, 1}}, {0, 0}) +
           OpLine(
               "Mix", 0xb2, 1,
               {{0x20, 0, 1}, {0, 0, 1}, {0x111, 0, 1}, {0x194, 0, 1}, {0x21, 0, 1}, {0x195, 0, 1}},
               {0, 0}, {}, {0}) +
           OpLine("Inter", 0x20, 0x23, {{0x10b, 2, 1}}, {0, 0, 0}) +
           OpLine("Add", 0x21, 0x10, {{0x20, 2, 0}, {0x196, 0, 0}}, {0}) +
           OpLine("Value", 0x195, 0xc, {}, {0}) + OpLine("Value", 0x196, 0xc, {}, {0}) +
           OpLine("Step", 0x10b, 0, {{0x18b, 0, 0}, {0, 0, 1}, {0x10c, 0, 1}, {0x20, 1, 1}},
                  {0, 0, 0, 0}, {0, 1}, {1, 0}, {0, 0, 0}) +
           OpLine("Value", 0x10c, 0xc, {}, {2}) + OpLine("Value", 0x18b, 0xc, {}, {stepPeriod}) +
           OpLine("Nop", 0x2c, 0, {{0x10b, 1, 0}}, {0}) +
           OpLine("Mul", 0x111, 0x10, {{0x18d, 0, 0}, {0x190, 0, 0}}, {0}) +
           OpLine("Value", 0x194, 0xc, {}, {level}) +
           OpLine("Mul", 0x30, 0x10, {{0x10b, 0, 0}, {0x31, 0, 0}}, {0}) +
           OpLine("Value", 0x31, 0xc, {}, {61.166655838349}) +
           OpLine("Add", 0x32, 0x10, {{0x9, 0, 0}, {0x30, 0, 0}}, {0}) +
           OpLine("Value", 0x9, 0xc, {}, {122.33331167698}) +
           OpLine("OscCircle", 0x18d, 0, {{0x32, 0, 0}, {0, 0, 1}, {0x2c, 0, 1}}, {0}, {}, {1},
                  {0}) +
           OpLine("Env2Exp", 0x190, 0,
                  {{0x2c, 0, 0}, {0x18e, 0, 0}, {0x193, 0, 0}, {0x192, 0, 0}, {0x191, 0, 0}}, {0},
                  {}, {517, 1},
                  {0.4961271079513204, 0.4950901634506139, 8306, 0.02177778475743253, 0, 17}) +
           OpLine("Value", 0x18e, 0xc, {}, {8306}) + OpLine("Value", 0x191, 0xc, {}, {17}) +
           OpLine("Value", 0x192, 0xc, {}, {0}) +
           OpLine("Value", 0x193, 0xc, {}, {0.02177778475743253});
}

}  // namespace test
