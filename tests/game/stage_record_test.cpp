// Games played through the stage on the real sound bank, as a player plays them (the keys at
// chosen frames of a fake clock, the output played at its pace): the record the stage sends
// with the score plays again to that score.
#include <mutex>
#include <string>

#include "CGmVerifier.h"
#include "FakeAudio.h"
#include "FakeService.h"
#include "StageFixture.h"

namespace stagetest {
namespace {

constexpr double kFrame = 1.0 / 60;
constexpr uint32_t kFramesPerFrame = 735;

struct Sent {
    std::string query;  // the POST's, when a record came
    std::vector<uint8_t> record;
    int gets = 0;
};

class RecordTest : public StageTest {
protected:
    // A game from "New Game" to its table, steered by `steer` ('L' or 'R', one letter every
    // `framesPerLetter` frames, over and over).
    Sent Play(int seed, const std::string& steer, int framesPerLetter)
    {
        std::mutex mutex;
        Sent sent;
        kit::CFakeService service(
            [&](int fd, const std::atomic<bool>&) {
                const std::string request = kit::ReadRequest(fd);
                const size_t body = request.find("\r\n\r\n");
                if (body != std::string::npos) {
                    std::lock_guard lock(mutex);
                    if (request.rfind("POST /record?", 0) == 0) {
                        sent.query = request.substr(13, request.find(' ', 13) - 13);
                        sent.record.assign(request.begin() + body + 4, request.end());
                    } else {
                        ++sent.gets;
                    }
                }
                kit::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntable\n");
                close(fd);
            },
            std::chrono::seconds(120));
        setenv(CHighscoreClient::kEndpointVariable, service.Endpoint().c_str(), 1);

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
        score = play.score;
        stage.reset();  // its sound bank plays on the device, which ends here
        std::lock_guard lock(mutex);
        return sent;
    }

    int score = 0;
};

TEST_F(RecordTest, AGameOnTheStageSendsARecordThatPlaysAgainToItsScore)
{
    const Sent sent = Play(4711, "RLLRRL", 19);
    ASSERT_FALSE(sent.record.empty());
    EXPECT_GT(score, 0);
    EXPECT_EQ(sent.query.rfind("name=rec&score=" + std::to_string(score) + "&cs=", 0), 0u)
        << sent.query;
    EXPECT_EQ(sent.gets, 0) << "the service took the record";
    const CGmVerifier::Outcome outcome = CGmVerifier::Verify(sent.record, score);
    EXPECT_EQ(outcome.result, CGmVerifier::EResult::kVerified) << outcome.why;
    EXPECT_GT(outcome.beats, 100u);
}

}  // namespace
}  // namespace stagetest
