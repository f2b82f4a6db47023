// Games played through the stage on the real sound bank, as a player plays them (the keys at
// chosen frames of a fake clock, the output played at its pace), submitted to a real
// vornik-scored: the record the stage sends with the score plays again there to that score, and
// the score is on the board as verified.
#include <filesystem>
#include <string>

#include "FakeAudio.h"
#include "ScoredFolder.h"
#include "StageFixture.h"

namespace stagetest {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr uint32_t kFramesPerFrame = 735;

class RecordTest : public StageTest {
protected:
    // A game from "New Game" to its table, steered by `steer` ('L' or 'R', one letter every
    // `framesPerLetter` frames, over and over); its score.
    int Play(int seed, const std::string& steer, int framesPerLetter)
    {
        setenv(CHighscoreClient::kEndpointVariable, scored.Endpoint().c_str(), 1);
        test::FakeAudioDevice device;
        UseSoundBank(device);
        ToMenu("rec");
        CGmPlay& play = S().play;
        play.rng = seed;
        S().menuIndex = CGmStage::MENU_NEW_GAME;
        Key(KEY_RETURN);

        double now = 0.0;
        for (int f = 1; f < 40000 && play.state == StageState::Play; ++f) {
            const int d = steer[(f / framesPerLetter) % steer.size()] == 'L' ? 0 : 1;
            if (play.direction != d)
                Key(d == 0 ? KEY_LEFT : KEY_RIGHT);
            device.Last().Consume(kFramesPerFrame);
            At(now);
            stage->OnFrame();
            now += kFrame;
            if (S().highscore.Busy())
                SDL_Delay(5);
        }
        EXPECT_EQ(play.state, StageState::Highscore);
        const int score = play.score;
        stage.reset();  // its sound bank plays on the device, which ends here
        return score;
    }

    void SetUp() override
    {
        StageTest::SetUp();
        ASSERT_TRUE(scored.StartInFolder());
    }
    void TearDown() override
    {
        scored.Stop();
        StageTest::TearDown();
    }

    kit::CScoredInFolder scored;
};

TEST_F(RecordTest, AGameOnTheStageIsVerifiedByTheService)
{
    const int score = Play(4711, "RLLRRL", 19);
    ASSERT_GT(score, 0);
    const std::string json = kit::Get(scored.Port(), "/table.json").body;
    EXPECT_NE(
        json.find("\"name\":\"rec\",\"score\":" + std::to_string(score) + ",\"verified\":true"),
        std::string::npos)
        << json << scored.Log();
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 1u) << "stored once, by the record";
}

}  // namespace
}  // namespace stagetest
