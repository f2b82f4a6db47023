// A whole scripted session on the real sound bank: fixed keys at fixed frames of a fake clock,
// from the name prompt through the menu, a game with a pause and volume steps, its table and the
// next game. Every sample that reaches the output is hashed; the stage's behaviour (which effect
// plays in which frame, the gain of each streamed block, the beats that reach the game) is in
// that hash, so it changes only when what the player hears changes.
#include <cstdint>
#include <map>

#include "FakeAudio.h"
#include "StageFixture.h"

namespace stagetest {
namespace {

constexpr double kFrame = 1.0 / 60;
// What the output plays in a frame at 44.1 kHz.
constexpr uint32_t kFramesPerFrame = 735;

uint64_t Fnv1a(const std::vector<int16_t>& samples)
{
    uint64_t h = 14695981039346656037ull;
    for (const int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        for (const int byte : {u & 0xff, u >> 8}) {
            h ^= static_cast<uint64_t>(byte);
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct Session {
    uint64_t hash = 0;
    size_t samples = 0;
    std::vector<StageState> states;  // each state the stage passed through, in order
};

class StreamTest : public StageTest {
protected:
    Session Run()
    {
        test::FakeAudioDevice device;
        UseSoundBank(device);
        // The music's seed is the game stream's state before the first block.
        S().play.rng = 20260102;

        // Frame number -> the key pressed (and released) just before it.
        const std::map<int, KeyCode> keys = {
            {10, KEY_DOWN},  {14, KEY_DOWN},   {18, KEY_UP},     {22, KEY_UP},     {30, KEY_RETURN},
            {160, KEY_LEFT}, {200, KEY_RIGHT}, {230, KEY_MINUS}, {260, KEY_P},     {320, KEY_SPACE},
            {380, KEY_LEFT}, {420, KEY_M},     {430, KEY_M},     {470, KEY_RIGHT}, {520, KEY_LEFT},
            {560, KEY_PLUS}, {600, KEY_RIGHT}, {640, KEY_LEFT},
        };
        // The frame where the trail is made to end on its start cell with a score: the
        // dissolve, the request and the table follow.
        constexpr int kGameOverFrame = 700;
        Session session;
        double now = 0.0;
        CGmPlay& play = S().play;
        FirstFrame();
        for (const char c : std::string("scripted"))
            stage->OnChar(c);
        stage->OnKeyDown(KEY_RETURN);
        int tableFrames = 0;
        int nextGameFrames = 0;
        for (int f = 1; f < 3000 && nextGameFrames < 200; ++f) {
            if (const auto k = keys.find(f); k != keys.end())
                Key(k->second);
            if (f == kGameOverFrame) {
                EXPECT_EQ(play.state, StageState::Play);
                EXPECT_EQ(play.phase, Phase::Moving);
                play.score = 40;
                play.head->trailNo = play.trailCount;
                play.startLeft->trailNo = play.trailCount;
                play.startRight->trailNo = play.trailCount;
                play.NewTrail();
            }
            test::FakeStream& out = device.Last();
            out.Consume(kFramesPerFrame);
            // The closed port refuses at once; waiting here makes the frame that sees the answer
            // the same in every run.
            if (S().highscore.Busy())
                SDL_Delay(100);
            At(now);
            stage->OnFrame();
            now += kFrame;
            if (session.states.empty() || session.states.back() != play.state)
                session.states.push_back(play.state);
            if (play.state == StageState::Highscore && ++tableFrames == 150)
                Key(KEY_RETURN);  // past the table's first second: the next game
            if (tableFrames > 0 && play.state == StageState::Play)
                ++nextGameFrames;
        }
        session.samples = device.Last().written.size();
        session.hash = Fnv1a(device.Last().written);
        stage.reset();  // its sound bank plays on the device, which ends here
        return session;
    }
};

TEST_F(StreamTest, AScriptedSessionSoundsAsItAlwaysHas)
{
    const Session session = Run();
    const std::vector<StageState> expected = {StageState::Menu, StageState::Play,
                                              StageState::Highscore, StageState::Play};
    EXPECT_EQ(session.states, expected);
    // Recorded once; a change here is a change in what the player hears.
    EXPECT_EQ(session.samples, 1844536u);
    EXPECT_EQ(session.hash, 0xdf7c9c0887c5ac2dull) << std::hex << session.hash;
}

}  // namespace
}  // namespace stagetest
