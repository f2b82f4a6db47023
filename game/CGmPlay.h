// The play state: the board, the current trail, the score, the phases of a score and of the
// game-over dissolve, and the two random streams. It reads time and makes sound only through
// its CHandler, so it runs without a window or an audio device.
#pragma once

#include <array>
#include <string>

#include "CGmBoard.h"
#include "CGmCell.h"
#include "CVector4.h"

enum class StageState {
    Play = 0,
    Highscore = 1,
    Menu = 2,
    Manual = 3,
    Credits = 4
};

enum class Phase {
    Moving = 0,
    Filling = 1,
    GameOver = 2,
    Scored = 3
};

class CGmPlay {
public:
    // The sound effects the play state triggers, by number.
    enum Effect {
        EFFECT_BEAT = 0,
        EFFECT_STEER = 1,
        EFFECT_LOOP = 2,
        EFFECT_TRAIL_END = 3,
        EFFECT_GAME_OVER = 4,  // with a score of 0
        EFFECT_GAME_OVER_SCORE = 5,
        EFFECT_READY = 6,
        EFFECT_GO = 7,
        EFFECT_FILL = 8,
        EFFECT_SCORED = 9,
    };

    enum Direction {
        DIR_SW = 0,
        DIR_SE = 1,
        DIR_NW = 2,
        DIR_NE = 3
    };

    static constexpr int kMaxTrail = 9;
    static constexpr int kRandomModulus = 2147483563;
    static constexpr int kAnimSeed = 40692;

    // A game's first beats: "Ready?" until kGoBeat, then "Go!" until kFirstMoveBeat, the beat
    // of the first move. A trail's first block stands until its kTrailMoveBeat-th beat.
    static constexpr unsigned kGoBeat = 3;
    static constexpr unsigned kFirstMoveBeat = 6;
    static constexpr unsigned kTrailMoveBeat = 3;

    // The game-over dissolve, timed in beats of a nominal 0.52 s: one cell every 1/127 of a
    // beat, and the whole dissolve over 6.5 beats.
    static constexpr double kDissolveBeat = 0.52;
    static constexpr double kDissolveStep = kDissolveBeat / 127;
    static constexpr double kDissolveBeats = 6.5;

    class CHandler {
    public:
        virtual ~CHandler() = default;
        // Seconds since the clock's start: the copy taken once per frame, and the live reading.
        virtual double FrameTime() = 0;
        virtual double ClockTime() = 0;
        virtual void PlayEffect(int effect) = 0;
        // The game-over dissolve has ended. With submit the stage submits the score and shows the
        // table; without, the play state has begun a new game and the music must restart.
        virtual void OnGameEnd(bool submit) = 0;
    };

    // Seeds the game stream from the local time.
    explicit CGmPlay(CHandler& handler);
    CGmPlay(CHandler& handler, int seed);
    CGmPlay(const CGmPlay&) = delete;
    CGmPlay& operator=(const CGmPlay&) = delete;

    static int LocalTimeSeed();
    // One step of s <- 40014 s mod 2147483563, formed exactly.
    static int NextRandom(int& state);
    int NextRandom() { return NextRandom(rng); }

    // A fresh board and trail in the given state (Play, or Manual behind the manual's text);
    // the stage queues the music's restart with it.
    // A state begins: its beat counters, the beat interval and its start time start over.
    void ResetStateCounters();
    void NewGame(StageState newState);

    // Trail and beat
    void NewTrail();
    bool Step(int d);
    void ClearTrailRing();
    void ResetBoardMarks();
    void ClearMarks();

    // Loops and scoring
    bool FindLoop();
    int FillPass(int loopColour);
    int CountMarked(int colour) const;
    CVector4<float> MarkedCentre() const;
    void CutTrailBack();
    // The per-frame game update in state Play; it also ends finished slides and removals.
    void Update();
    // The update acts from the beat before a trail's move: never during a game's first
    // banner beats nor while a new trail's first block stands.
    bool UpdateRuns() const
    {
        return beatsInState >= kFirstMoveBeat - 1 && beatsInTrail >= kTrailMoveBeat - 1;
    }

    CGmBoard board;
    CGmCell* head = nullptr;
    CGmCell* startLeft = nullptr;
    CGmCell* startRight = nullptr;
    int color = 0;
    int direction = DIR_SE;
    int trailCount = 0;
    StageState state = StageState::Menu;
    Phase phase = Phase::Moving;
    double phaseTime = 0.0;

    // Trail ring
    std::array<CGmCell*, kMaxTrail> trailCells{};
    std::array<int, kMaxTrail> trailDirs{};
    int trailPos = 0;
    int trailLength = 1;

    // Player
    int score = 0;
    std::string playerName;
    std::string highscoreText;

    // Beats
    double stateTime = 0.0;
    double lastBeatTime = 0.0;
    double beatInterval = 0.0;  // seconds between the last two beats; 0 on every state change
    unsigned beatsInState = 0;
    unsigned beatsInTrail = 0;
    unsigned beatsSinceScore = 0;

    // Score popup and dissolve
    int loopBlocks = 0;  // three times the counts the popup shows
    int loopOthers = 0;
    CVector4<float> popupPos;
    float gameOverProgress = 0.0f;
    int dissolveIndex = 0;
    double dissolveTime = 0.0;

    // Random streams: the game's, and the one that only picks spin directions.
    int rng = 1;
    int animRng = kAnimSeed;

private:
    bool Search(CGmCell* cell, const CGmCell* from);
    bool CheckHeadNeighbours();
    void Score();
    void Dissolve();
    void StartOver();
    void FinishAnimations();
    void StartRemoval(CGmCell& cell, double now, double duration);
    int MarkedInRow(const CGmCell& x, bool before) const;

    CHandler& handler;
};
