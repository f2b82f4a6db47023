// The table screen in the game's own words: what stands there for each reply of the service,
// the line on a score kept for later, and a game's score that waits beside the settings while
// the service is down.
#include <fstream>
#include <iterator>

#include "StageFixture.h"

namespace stagetest {
namespace {

using CAnswer = CHighscoreClient::CAnswer;

CAnswer Reply(const char* text, EServiceReply reply, int kept = 0, int sentEarlier = 0)
{
    CAnswer answer;
    if (text)
        answer.text = text;
    answer.reply = reply;
    answer.keptScore = kept;
    answer.sentEarlier = sentEarlier;
    return answer;
}

TEST_F(StageTest, EveryReplyButATableIsShownInTheGamesWords)
{
    const std::string table = "\n\nanna\n496";
    const struct {
        const char* what;
        CAnswer answer;
        std::string shown;
        std::string note;
    } cases[] = {
        {"a table", Reply(table.c_str(), EServiceReply::kTable), table, ""},
        {"a table after earlier scores went", Reply(table.c_str(), EServiceReply::kTable, 0, 2),
         table, "your 2 earlier scores are on the table"},
        {"one earlier score", Reply(table.c_str(), EServiceReply::kTable, 0, 1), table,
         "your earlier score is on the table"},
        {"the service's limit", Reply("too many submissions, try", EServiceReply::kLimited, 496),
         "too many scores just now", "your 496 will be sent later"},
        {"no reply at all", Reply(nullptr, EServiceReply::kUnavailable, 496), "not available",
         "your 496 will be sent later"},
        {"a reply cut short", Reply("A\n12", EServiceReply::kUnavailable), "not available", ""},
        {"a server error", Reply("server error\n", EServiceReply::kUnavailable, 12),
         "not available", "your 12 will be sent later"},
        {"a refusal", Reply("bad check value\n", EServiceReply::kRefused),
         "the score was not taken", ""},
    };
    ToMenu();
    for (const auto& c : cases) {
        Play().highscoreText = "previous";
        S().TakeAnswer(c.answer);
        EXPECT_EQ(Play().state, StageState::Highscore) << c.what;
        EXPECT_EQ(Play().highscoreText, c.shown) << c.what;
        EXPECT_EQ(S().TableNote(), c.note) << c.what;
        Key(KEY_ESCAPE);
    }
}

// The player's own place, below the entries, only when the score is not among them.
TEST_F(StageTest, TheTableShowsThePlayersPlaceBelowItsEntries)
{
    ToMenu("anna");
    std::string twelve = "\n";
    for (int k = 1; k <= 12; ++k)
        twelve += "\np" + std::to_string(k) + "\n" + std::to_string(1000 - k);
    Play().score = 40;
    CAnswer answer = Reply(twelve.c_str(), EServiceReply::kTable);
    answer.rank = 17;
    S().TakeAnswer(answer);
    EXPECT_EQ(S().TableRank(), "your 40 is number 17");
    Key(KEY_ESCAPE);
    answer.rank = 12;  // among the entries shown
    S().TakeAnswer(answer);
    EXPECT_EQ(S().TableRank(), "");
    Key(KEY_ESCAPE);
    answer = Reply(nullptr, EServiceReply::kUnavailable, 40);
    answer.rank = 17;
    S().TakeAnswer(answer);
    EXPECT_EQ(S().TableRank(), "") << "no table, no place";
}

// A game's score made while the service is down: the table says it will go later, and it waits
// in the settings folder for the next request.
TEST_F(StageTest, AScoreMadeWhileTheServiceIsDownWaitsBesideTheSettings)
{
    ToMenu("anna");
    double now = 0.0;
    StartPlaying(now);
    EndGameWithScore(now, 40);
    ASSERT_EQ(Play().state, StageState::Highscore);
    EXPECT_EQ(Play().highscoreText, "not available");
    EXPECT_EQ(S().TableNote(), "your 40 will be sent later");
    std::ifstream file(configHome / "vornik" / "unsent-scores");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "40 anna\n");
}

}  // namespace
}  // namespace stagetest
