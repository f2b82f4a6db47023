// Games recorded as the stage records them, sent to the real service with their score: a record
// that plays again to its score is stored as verified; tampered, forged, malformed, cut,
// oversized and over-compressed records get their answer with nothing stored; the old GET stores
// unverified scores, which --verified-only keeps off every table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CGmRecord.h"
#include "CScoreService.h"
#include "CheckValue.h"
#include "RecordBytes.h"
#include "RecordedGame.h"
#include "ScoredFolder.h"

namespace {

std::string Query(const std::string& name, int score)
{
    return "name=" + name + "&score=" + std::to_string(score) +
           "&cs=" + std::to_string(CheckValue(score, static_cast<int>(name.size())));
}

kit::CReply PostRecord(int port, const std::string& query, const std::vector<uint8_t>& record,
                       const std::string& length = "")
{
    return kit::Raw(port, "POST /record?" + query +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: application/octet-stream\r\nContent-Length: " +
                              (length.empty() ? std::to_string(record.size()) : length) +
                              "\r\n\r\n" + std::string(record.begin(), record.end()));
}

// A game with loops scored, games over with a score of 0 inside it and the dissolve at its end.
const test::RecordedGame& Played()
{
    static const test::RecordedGame game = test::PlayRecorded(3, test::Script("RLLRRL"));
    return game;
}

class RecordServiceTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> flags = {})
    {
        ASSERT_TRUE(scored.StartInFolder(std::move(flags)));
    }
    std::string Json() { return kit::Get(scored.Port(), "/table.json").body; }

    kit::CScoredInFolder scored;
};

TEST_F(RecordServiceTest, ARecordThatPlaysAgainIsStoredAsVerified)
{
    Start();
    ASSERT_TRUE(Played().ended);
    const kit::CReply reply =
        PostRecord(scored.Port(), Query("player", Played().score), Played().record);
    EXPECT_EQ(reply.status, 200) << reply.body << scored.Log();
    EXPECT_NE(reply.body.find("\nplayer\n" + std::to_string(Played().score)), std::string::npos)
        << reply.body;
    EXPECT_NE(Json().find("\"name\":\"player\",\"score\":" + std::to_string(Played().score) +
                          ",\"verified\":true"),
              std::string::npos)
        << Json();
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 1u);
}

struct Refusal {
    const char* name;
    std::function<kit::CReply(int port)> send;
    int status;
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

class RecordRefused : public RecordServiceTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RecordRefused, GetsItsAnswerWithNothingStored)
{
    Start();
    const kit::CReply reply = GetParam().send(scored.Port());
    EXPECT_EQ(reply.status, GetParam().status) << reply.body;
    EXPECT_TRUE(kit::StoredRows(scored.Database()).empty());
    if (GetParam().status == 422) {
        EXPECT_NE(scored.Log().find("record refused (422)"), std::string::npos);
    }
}

std::vector<uint8_t> Tampered(const std::function<bool(size_t, CGmEvent&)>& edit)
{
    return test::Rewrite(Played().record, edit);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordRefused,
    testing::Values(
        Refusal{"ForgedScore",
                [](int port) {
                    return PostRecord(port, Query("cheat", Played().score + 1000), Played().record);
                },
                422},
        Refusal{"DirectionFlipped",
                [](int port) {
                    size_t beats = 0;
                    return PostRecord(port, Query("cheat", Played().score),
                                      Tampered([&beats](size_t, CGmEvent& e) {
                                          if (e.kind == CGmEvent::kBeat && beats++ == 40)
                                              e.direction ^= 1;
                                          return true;
                                      }));
                },
                422},
        Refusal{"BeatRemoved",
                [](int port) {
                    size_t beats = 0;
                    return PostRecord(port, Query("cheat", Played().score),
                                      Tampered([&beats](size_t, CGmEvent& e) {
                                          return e.kind != CGmEvent::kBeat || beats++ != 100;
                                      }));
                },
                422},
        Refusal{"Garbage",
                [](int port) {
                    return PostRecord(port, Query("x", 5), std::vector<uint8_t>(500, 'x'));
                },
                400},
        Refusal{"Truncated",
                [](int port) {
                    std::vector<uint8_t> cut = Played().record;
                    cut.resize(cut.size() / 2);
                    return PostRecord(port, Query("x", 5), cut);
                },
                400},
        Refusal{"CutShortOfItsLength",
                [](int port) {
                    return PostRecord(port, Query("x", 5), Played().record,
                                      std::to_string(Played().record.size() + 100));
                },
                0},
        Refusal{"OverTheCap",
                [](int port) {
                    return PostRecord(port, Query("x", 5), {},
                                      std::to_string(record::kMaxRecordBytes + 1));
                },
                413},
        Refusal{"DecompressionBomb",
                [](int port) {
                    test::Header h;
                    h.bodyBytes = 4096;
                    return PostRecord(port, Query("x", 5),
                                      test::Pack(std::vector<uint8_t>(16u << 20), h));
                },
                413},
        Refusal{"BadQuery",
                [](int port) { return PostRecord(port, "name=x&score=5&cs=1", Played().record); },
                400}));

TEST_F(RecordServiceTest, TheOldSubmissionIsUnverifiedAndVerifiedOnlyKeepsItOffEveryTable)
{
    Start({"--verified-only"});
    const std::string forged = "/cgi-bin/vornik_score2.pl?" + Query("curl", 999999);
    EXPECT_EQ(kit::Get(scored.Port(), forged).status, 200);
    ASSERT_EQ(PostRecord(scored.Port(), Query("player", Played().score), Played().record).status,
              200);
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 2u);
    const std::string text = kit::Get(scored.Port(), "/cgi-bin/vornik_score2.pl").body;
    EXPECT_EQ(text.find("curl"), std::string::npos) << text;
    EXPECT_NE(text.find("player"), std::string::npos) << text;
    EXPECT_EQ(Json().find("curl"), std::string::npos) << Json();
    EXPECT_EQ(kit::Get(scored.Port(), "/").body.find("curl"), std::string::npos);

    // Without the flag the same database shows both, the old one unverified.
    scored.Stop();
    ASSERT_TRUE(scored.StartInFolder());
    EXPECT_NE(Json().find("\"name\":\"curl\",\"score\":999999,\"verified\":false"),
              std::string::npos)
        << Json();
}

}  // namespace
