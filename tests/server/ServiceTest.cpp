#include "CHighscoreClient.h"
#include "CSubmission.h"
#include "CheckValue.h"
#include "ScoredFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/cgi-bin/vornik_score2.pl";

// score is wider than the int that CheckValue takes, and the values used here fit both. The check
// value is right even for a bad score or name, so the service has to refuse such a request for
// that fault and not for its check value.
std::string Target(const std::string& name, long long score)
{
    return kPath + "?name=" + CHighscoreClient::PercentEncode(name) +
           "&score=" + std::to_string(score) + "&cs=" +
           std::to_string(CheckValue(static_cast<int>(score), static_cast<int>(name.size())));
}

// A text with n line feeds gives n + 1 lines. "\n\nalice\n300" becomes two empty lines, "alice"
// and "300", and a text that ends in a line feed gets an empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// An empty row, then name and score lines, best first; an empty table is empty.
void ExpectTableLayout(const std::string& text)
{
    if (text.empty())
        return;
    const std::vector<std::string> lines = Lines(text);
    // Two empty lines and then pairs make an even count. This is fatal because the loop below
    // reads lines[i + 1] without a further check.
    ASSERT_EQ(lines.size() % 2, 0u) << text;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    // Starting from the highest allowed score makes the first comparison check that limit too.
    // Equal scores may follow each other.
    long long previous = CSubmission::kMaxScore;
    for (std::size_t i = 2; i < lines.size(); i += 2) {
        EXPECT_TRUE(IsValidName(lines[i])) << "line " << i << ": " << lines[i];
        ASSERT_FALSE(lines[i + 1].empty());
        // With digits alone, a sign or stray text cannot slip through atoll, which would ignore
        // what follows the number.
        EXPECT_EQ(lines[i + 1].find_first_not_of("0123456789"), std::string::npos) << lines[i + 1];
        const long long score = std::atoll(lines[i + 1].c_str());
        EXPECT_LE(score, previous) << "not best first";
        previous = score;
    }
}

void ExpectPlainText(const kit::CReply& reply)
{
    EXPECT_NE(reply.head.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos)
        << reply.head;
    EXPECT_NE(reply.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos)
        << reply.head;
}

class ServiceTest : public ::testing::Test {
protected:
    void StartService(std::vector<std::string> flags = {"--submits-per-minute", "100000"})
    {
        ASSERT_TRUE(scored.StartInFolder(std::move(flags)));
    }
    std::string Table() { return kit::Get(scored.Port(), kPath).body; }
    std::size_t Stored() { return kit::StoredRows(scored.Database()).size(); }

    kit::CScoredInFolder scored;
};

TEST_F(ServiceTest, SubmissionsComeBackBestFirst)
{
    StartService();
    EXPECT_EQ(Table(), "");
    // A question mark with nothing after it is still a read, not a submission with missing fields.
    EXPECT_EQ(kit::Get(scored.Port(), kPath + "?").body, "");

    const kit::CReply first = kit::Get(scored.Port(), Target("alice", 300));
    EXPECT_EQ(first.status, 200);
    ExpectPlainText(first);
    // A submission is answered with the table that already contains it, so no second request is
    // needed to see the result.
    EXPECT_EQ(first.body, "\n\nalice\n300");
    // Even the best entry stands between two line feeds, so the game can find the player's name.
    EXPECT_NE(first.body.find("\nalice\n"), std::string::npos);

    EXPECT_EQ(kit::Get(scored.Port(), Target("bob", 500)).status, 200);
    EXPECT_EQ(kit::Get(scored.Port(), Target("carol", 100)).status, 200);
    EXPECT_EQ(kit::Get(scored.Port(), Target("dave", 300)).status, 200);
    // Equal scores keep the order they arrived in.
    EXPECT_EQ(Table(), "\n\nbob\n500\nalice\n300\ndave\n300\ncarol\n100");
}

TEST_F(ServiceTest, AcceptsTheCheckValueDeployedGamesSend)
{
    StartService();
    // Literal values, not the shared function: a changed formula must not pass unnoticed.
    EXPECT_EQ(kit::Get(scored.Port(), kPath + "?name=alice&score=100&cs=267052466").status, 200);
    // The other end of the range: eight characters, the highest score and a negative check value.
    // The name arrives as 24 characters of escapes but is checked as the eight it decodes to.
    EXPECT_EQ(kit::Get(scored.Port(),
                       kPath + "?name=%21%21%21%21%21%21%21%21&score=99999999&cs=-1248286406")
                  .status,
              200);
    // One more than the accepted value above, and refused; the table below shows that it left no
    // entry.
    EXPECT_EQ(kit::Get(scored.Port(), kPath + "?name=alice&score=100&cs=267052467").status, 400);
    EXPECT_EQ(Table(), "\n\n!!!!!!!!\n99999999\nalice\n100");
}

TEST_F(ServiceTest, AFailingDatabaseIsNeverServedAsATable)
{
    StartService();
    ASSERT_EQ(kit::Get(scored.Port(), Target("alice", 300)).status, 200);
    // The table disappears behind the service's back: every write and read of it fails.
    ASSERT_TRUE(kit::ExecSql(scored.Database(), "ALTER TABLE scores RENAME TO hidden"));

    const kit::CReply stored = kit::Get(scored.Port(), Target("bob", 500));
    EXPECT_EQ(stored.status, 500);
    EXPECT_EQ(stored.body, "the score could not be stored\n");
    ExpectPlainText(stored);
    for (int i = 0; i < 2; ++i) {
        const kit::CReply read = kit::Get(scored.Port(), kPath);
        EXPECT_EQ(read.status, 503) << i << ": " << read.body;
        EXPECT_EQ(read.body, "the table cannot be read now, try again later\n");
        EXPECT_NE(read.head.find("Retry-After: 5\r\n"), std::string::npos);
        ExpectPlainText(read);
    }
    // The game shows its own "not available", not the reason and not an empty table.
    CHighscoreClient client(scored.Endpoint());
    ASSERT_TRUE(client.StartRequest("carol", 10, false));
    std::optional<CHighscoreClient::CAnswer> answer;
    for (const auto until = kit::Clock::now() + std::chrono::seconds(10);
         !answer && kit::Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answer = client.Poll();
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->text, std::optional<std::string>("not available"));

    // Once the database is back the table is read again: the failure was not kept.
    ASSERT_TRUE(kit::ExecSql(scored.Database(), "ALTER TABLE hidden RENAME TO scores"));
    const kit::CReply back = kit::Get(scored.Port(), kPath);
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.body, "\n\nalice\n300");
    EXPECT_EQ(Stored(), 1u);
}

TEST_F(ServiceTest, TableHoldsTheBestTwelve)
{
    StartService();
    // p1 to p25 score 10 to 250, so the best arrives last and each new entry goes to the top. The
    // twelve best are p25 down to p14, and the lowest score shown is 14 * 10 = 140.
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(kit::Get(scored.Port(), Target("p" + std::to_string(i), i * 10)).status, 200);
    const std::string table = Table();
    ExpectTableLayout(table);
    const std::vector<std::string> lines = Lines(table);
    // Two empty lines and twelve pairs make 26 lines.
    ASSERT_EQ(lines.size(), 2u + 2 * 12);
    EXPECT_EQ(lines[2], "p25");
    EXPECT_EQ(lines[3], "250");
    EXPECT_EQ(lines[lines.size() - 2], "p14");
    EXPECT_EQ(lines.back(), "140");
    // The twelve are a limit of the view: the other 13 entries stay in the database.
    EXPECT_EQ(Stored(), 25u);
}

TEST_F(ServiceTest, ValidNamesWithQuotesAreStoredExactly)
{
    StartService();
    // Each name means something in SQL, HTML or a URL and must come back unchanged. "%41" has to
    // stay three characters; decoded once too often it would become "A".
    const std::string names[] = {"O'Neil", "a\"b", "%41", "';--", "<b>&amp", "\\", "!!!!!!!!"};
    for (const std::string& name : names) {
        const kit::CReply reply = kit::Get(scored.Port(), Target(name, 99'999'999));
        EXPECT_EQ(reply.status, 200) << name << ": " << reply.body;
        // All seven share the top score and fit into the twelve, so every name must be visible in
        // the reply to its own submission.
        EXPECT_NE(reply.body.find("\n" + name + "\n99999999"), std::string::npos) << name;
    }
    ExpectTableLayout(Table());
    EXPECT_EQ(Stored(), std::size(names));
}

TEST_F(ServiceTest, BadInputIsRefusedAndNothingStored)
{
    StartService();
    ASSERT_EQ(kit::Get(scored.Port(), Target("keeper", 42)).status, 200);
    const std::string before = Table();

    // Made for a score of 100 and a name of five characters. The cases below paste it into
    // hand-written queries, which Target would have encoded properly.
    const std::string cs100 = std::to_string(CheckValue(100, 5));
    // A query over 255 characters is refused by the submission rules while its request line fits
    // the 8 KiB limit; a longer line never reaches them and is refused as too long.
    struct CCase {
        const char* what;
        std::string target;
        int status;
        std::string reason;  // empty: any reason
    } cases[] = {
        {"wrong check value",
         kPath + "?name=alice&score=100&cs=" + std::to_string(CheckValue(100, 5) ^ 1), 400,
         "bad check value\n"},
        {"nine characters", Target("abcdefghi", 100), 400, "bad name\n"},
        {"escaped space", Target("a b", 100), 400, "bad name\n"},
        {"raw space", kPath + "?name=a%20b&score=100&cs=" + cs100 + "&x=a b", 400, ""},
        {"raw quotes", kPath + "?name=a'b\"&score=100&cs=" + cs100, 400, "malformed query\n"},
        {"stray percent", kPath + "?name=a%b&score=100&cs=" + cs100, 400, "malformed query\n"},
        {"garbage escapes", kPath + "?name=%G1%%2&score=100&cs=" + cs100, 400, "malformed query\n"},
        {"control characters", Target("a\x01\tb", 100), 400, "bad name\n"},
        {"line feed in the name", Target("x\ny", 100), 400, "bad name\n"},
        {"SQL fragment", Target("' OR 1=1; DROP TABLE scores;--", 100), 400, "bad name\n"},
        {"negative score", Target("alice", -1), 400, "score out of range\n"},
        {"huge score", Target("alice", 2'147'483'647), 400, "score out of range\n"},
        {"over 255 characters", Target("alice", 100) + "&pad=" + std::string(300, 'x'), 400,
         "query too long\n"},
        {"8 000 characters", kPath + "?" + std::string(8'000, 'a'), 400, "query too long\n"},
        {"10 000 characters", kPath + "?" + std::string(10'000, 'a'), 414,
         "request line too long\n"},
        {"a path that only looks alike",
         "/cgi-bin/vornik_score2Xpl?" + Target("lost", 100).substr(kPath.size() + 1), 404,
         "not found\n"},
    };
    // The reason in the body shows which rule refused the request. The cases made by Target carry
    // a matching check value, so there it must be the name, the score, the length or the path that
    // is named.
    for (const CCase& c : cases) {
        const kit::CReply reply = kit::Get(scored.Port(), c.target);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_FALSE(reply.body.empty()) << c.what << ": no reason";
        if (!c.reason.empty()) {
            EXPECT_EQ(reply.body, c.reason) << c.what;
        }
        // keeper is the one stored name, so finding it in a refusal means that the table was sent
        // along.
        EXPECT_EQ(reply.body.find("keeper"), std::string::npos)
            << c.what << ": answered with the table";
        ExpectPlainText(reply);
    }

    const std::string bigBody(9000, 'x');
    // The queries from here on are valid submissions, so the body size, the method or the path
    // alone must stop them. Were one let through, its name would change the table compared below.
    const kit::CReply large =
        kit::Raw(scored.Port(), "GET " + Target("bodied", 100) +
                                    " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                    "Content-Length: 9000\r\n\r\n" +
                                    bigBody);
    EXPECT_EQ(large.status, 413);
    ExpectPlainText(large);
    const kit::CReply posted =
        kit::Raw(scored.Port(), "POST " + Target("posted", 100) +
                                    " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                    "Content-Length: 1\r\n\r\nx");
    EXPECT_EQ(posted.status, 405);
    const kit::CReply head =
        kit::Raw(scored.Port(), "HEAD " + Target("headed", 100) +
                                    " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.status, 405);
    // The same query under another script name in the same directory; only the exact path takes
    // submissions.
    const kit::CReply elsewhere = kit::Get(
        scored.Port(), "/cgi-bin/other.pl?" + Target("lost", 100).substr(kPath.size() + 1));
    EXPECT_EQ(elsewhere.status, 404);
    ExpectPlainText(elsewhere);

    EXPECT_EQ(Table(), before);
    // The database is counted as well as the table, because a row can be stored without being
    // shown.
    EXPECT_EQ(Stored(), 1u);
}

TEST_F(ServiceTest, EachAnswerLogsOneLineWithoutTheQuery)
{
    StartService();
    const std::size_t startLines = Lines(scored.Log()).size();
    const std::string cs = std::to_string(CheckValue(4711, 4));
    const std::string requests[] = {
        Target("Zq7x", 4711),
        kPath,
        kPath + "?name=Zq7x&score=4711&cs=" + cs + "1",
        kPath + "?" + std::string(10'000, 'Z'),
        "/elsewhere?name=Zq7x",
    };
    for (const std::string& target : requests)
        EXPECT_NE(kit::Get(scored.Port(), target).status, 0) << target;

    // A line is written once its answer is sent, so the last may trail the reply a little.
    std::vector<std::string> added;
    for (const auto until = kit::Clock::now() + 2s; kit::Clock::now() < until;) {
        std::vector<std::string> lines = Lines(scored.Log());
        added.assign(lines.begin() +
                         static_cast<std::ptrdiff_t>(std::min(startLines - 1, lines.size())),
                     lines.end());
        if (!added.empty() && added.back().empty())
            added.pop_back();
        if (added.size() >= std::size(requests))
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(added.size(), std::size(requests)) << scored.Log();
    for (const std::string& line : added) {
        EXPECT_EQ(line.find("Zq7x"), std::string::npos) << line;
        EXPECT_EQ(line.find("4711"), std::string::npos) << line;
        EXPECT_EQ(line.find(cs), std::string::npos) << line;
        EXPECT_EQ(line.find("ZZZZ"), std::string::npos) << line;
    }
}

TEST_F(ServiceTest, SubmissionsAreLimitedPerAddress)
{
    StartService({});  // the default: six a minute
    for (int i = 0; i < 9; ++i) {
        const kit::CReply reply = kit::Get(scored.Port(), Target("r" + std::to_string(i), 10 + i));
        // Requests 0 to 5 use up the allowance, and 6 to 8 are refused with a hint to wait a
        // minute.
        EXPECT_EQ(reply.status, i < 6 ? 200 : 429) << i;
        if (i >= 6) {
            EXPECT_NE(reply.head.find("Retry-After: 60\r\n"), std::string::npos);
            EXPECT_FALSE(reply.body.empty());
        }
    }
    // Reads are never limited, and another address has its own allowance.
    EXPECT_EQ(kit::Get(scored.Port(), kPath).status, 200);
    EXPECT_EQ(kit::Get(scored.Port(), Target("other", 5), "127.0.0.2").status, 200);
    // Six from the first address and one from the second; the three refused ones left no row.
    EXPECT_EQ(Stored(), 7u);
}

TEST_F(ServiceTest, FloodFromOneAddressLeavesOthersServed)
{
    StartService({});
    constexpr int kFlood = 1000;
    const auto deadline = kit::Clock::now() + 10s;
    // Shared by the eight threads: the increment hands every number to one thread only. It may end
    // a little above kFlood, as each thread takes one number more before it stops.
    std::atomic<int> sent{0};
    std::atomic<bool> flooding{true};
    std::vector<std::thread> flooders;
    for (int t = 0; t < 8; ++t) {
        flooders.emplace_back([&] {
            for (int i; (i = sent++) < kFlood && kit::Clock::now() < deadline;)
                kit::Get(scored.Port(), Target("f" + std::to_string(i % 1000), 1 + i));
        });
    }
    int reads = 0;
    int answered = 0;
    while (flooding && reads < 10'000 && kit::Clock::now() < deadline) {
        // A read waits for its answer, however slow the flood makes it, up to the test's bound.
        const kit::CReply reply = kit::Get(scored.Port(), kPath, "127.0.0.2", 30s);
        ++reads;
        answered += reply.status == 200;
        flooding = sent < kFlood;
    }
    // Joined before rows are counted, so no submission is still on its way. The threads also hold
    // references to locals of this test.
    for (auto& t : flooders)
        t.join();
    EXPECT_GT(reads, 0);
    // Every read sent during the flood must succeed; a single refusal or timeout makes the numbers
    // differ.
    EXPECT_EQ(answered, reads);
    // The flood comes from one address and starts no new request after ten seconds, so no more
    // than one minute's allowance can get in.
    EXPECT_LE(Stored(), 6u);
    ExpectTableLayout(Table());
}

TEST_F(ServiceTest, AnsweredSubmissionsSurviveAKill)
{
    StartService();
    std::mutex mutex;
    std::vector<std::string> acked;
    std::thread submitter([&] {
        const auto deadline = kit::Clock::now() + 10s;
        for (int i = 0; i < 5000 && kit::Clock::now() < deadline; ++i) {
            const std::string name = "k" + std::to_string(i);
            const kit::CReply reply = kit::Get(scored.Port(), Target(name, 1 + i));
            if (reply.status == 0)
                break;
            if (reply.status == 200) {
                std::lock_guard lock(mutex);
                acked.push_back(name + " " + std::to_string(1 + i));
            }
        }
    });
    // Killed in the middle of the stream, once a few entries have been acknowledged.
    for (const auto until = kit::Clock::now() + 10s; kit::Clock::now() < until;) {
        {
            std::lock_guard lock(mutex);
            if (acked.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(1ms);
    }
    scored.Crash();
    submitter.join();
    ASSERT_FALSE(acked.empty());

    ASSERT_TRUE(scored.StartInFolder({"--submits-per-minute", "100000"}));
    const std::vector<std::string> rows = kit::StoredRows(scored.Database());
    std::size_t found = 0;
    for (const std::string& row : rows)
        found += std::find(acked.begin(), acked.end(), row) != acked.end();
    EXPECT_EQ(found, acked.size()) << "acknowledged " << acked.size() << ", stored " << rows.size();
    EXPECT_EQ(kit::Get(scored.Port(), kPath).status, 200);
}

}  // namespace
