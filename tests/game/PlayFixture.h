// A play state on a built board with a scripted clock and a recorder for effects and game ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "CGmPlay.h"

namespace test {

struct FakeHandler : CGmPlay::CHandler {
    double FrameTime() override { return frame; }
    double ClockTime() override { return clock; }
    void PlayEffect(int effect) override { effects.push_back(effect); }
    void OnGameEnd(bool submit) override { gameEnds.push_back(submit); }

    int Count(int effect) const
    {
        return static_cast<int>(std::count(effects.begin(), effects.end(), effect));
    }

    double frame = 0.0;
    double clock = 0.0;
    std::vector<int> effects;
    std::vector<bool> gameEnds;
};

// Cell (r, c) offset by (du, dv) on the lattice of edge neighbours: du steps north-east,
// dv steps north-west.
inline std::pair<int, int> Lattice(int r, int c, int du, int dv)
{
    return {r + du + dv, c + du - dv};
}

class PlayTest : public ::testing::Test {
protected:
    explicit PlayTest(int seed = 12345) : play(handler, seed) { play.board.Build(); }

    CGmCell* At(int r, int c) const { return play.board.Cell(r, c); }

    void StartGame() { play.NewGame(StageState::Play); }

    // One beat 0.3 s after the last.
    void Beat(int d)
    {
        handler.frame += 0.3;
        handler.clock = handler.frame;
        play.Step(d);
    }

    // Beats until the next one makes the first move (the sixth beat of a game).
    void BeatsUntilFirstMove(int d)
    {
        while (!play.UpdateRuns())
            Beat(d);
    }

    void Place(const std::vector<std::pair<int, int>>& cells, int colour, int trailNo)
    {
        for (auto [r, c] : cells) {
            CGmCell* cell = At(r, c);
            ASSERT_NE(cell, nullptr) << r << "," << c;
            cell->color = colour;
            cell->trailNo = trailNo;
        }
    }

    // The eight cells around (r, c): its edge neighbours and the cells touching only a corner.
    static std::vector<std::pair<int, int>> RingAround(int r, int c)
    {
        std::vector<std::pair<int, int>> ring;
        for (int du = -1; du <= 1; ++du)
            for (int dv = -1; dv <= 1; ++dv)
                if (du != 0 || dv != 0)
                    ring.push_back(Lattice(r, c, du, dv));
        return ring;
    }

    // A trail of colour 1 that is moving (past the start banners) with its head at (r, c),
    // alone in its ring; earlier blocks belong to trail 1.
    void MovingTrailAt(int r, int c)
    {
        play.state = StageState::Play;
        play.phase = Phase::Moving;
        play.color = 1;
        play.trailCount = 2;
        play.trailLength = 9;
        play.trailPos = 1;
        play.trailCells.fill(nullptr);
        play.beatsInState = 20;
        play.beatsInTrail = 5;
        play.beatInterval = 0.3;
        play.head = At(r, c);
        play.head->color = 1;
        play.head->trailNo = 2;
        play.trailCells[1] = play.head;
    }

    FakeHandler handler;
    CGmPlay play;
};

}  // namespace test
