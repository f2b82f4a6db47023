#include "CHighscoreClient.h"
#include "CUnsentScores.h"
#include "CheckValue.h"
#include "FakeService.h"
#include "ScoredFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the game keeps of a request: the name and score it sends, the table text it shows and
// how many answers it has taken, each applied as the stage applies them.
struct CPlay {
    CPlay(std::string name, int score) : name(std::move(name)), score(score) {}

    bool Start(CHighscoreClient& client, bool submit)
    {
        return client.StartRequest(name, score, submit, record);
    }
    void Take(const CHighscoreClient::CAnswer& answer)
    {
        if (answer.text)
            text = *answer.text;
        ++shown;
    }

    std::string name;
    int score;
    std::vector<uint8_t> record;  // the game's record, sent with the submission when not empty
    std::string text;
    int shown = 0;
};

// The longest a request may keep the game waiting, with room for a slow machine.
std::chrono::milliseconds WaitBound(const CHighscoreClient::CLimits& limits = {})
{
    return std::chrono::milliseconds(limits.connectTimeoutMs + limits.requestTimeoutMs + 1500);
}

// Short limits for the services that never answer: the test waits for the limit, not for the game's.
constexpr CHighscoreClient::CLimits kShortLimits{200, 300, 4096};

// Every deployed service computes these: a change of the formula must break this test first.
TEST(HighscoreCheckValue, MatchesTheDeployedFormula)
{
    const struct {
        int score, nameLength, cs;
    } cases[] = {
        {1, 1, 594213538},       {1, 5, -95763276},
        {1, 8, 1918047294},      {2, 1, -1939318668},
        {100, 5, 267052466},     {300, 5, -1155154762},
        {4711, 5, 858817774},    {99'999'999, 8, -1248286406},
        {INT_MAX, 8, 501339995}, {0, 0, -459574646},
        {-1, 1, -1692710397},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckValue(c.score, c.nameLength), c.cs) << c.score << ", " << c.nameLength;
    EXPECT_EQ(CHighscoreClient("http://h").RequestUrl("alice", 100, true),
              "http://h/cgi-bin/vornik_score2.pl?name=alice&score=100&cs=267052466");
}

TEST(HighscoreUrl, QueryIsBuiltAndEncoded)
{
    CHighscoreClient client("http://127.0.0.1:9/");
    const std::string base = "http://127.0.0.1:9/cgi-bin/vornik_score2.pl?";
    EXPECT_EQ(client.RequestUrl("alice", 100, false), base);
    EXPECT_EQ(client.RequestUrl("alice", 100, true),
              base + "name=alice&score=100&cs=" + std::to_string(CheckValue(100, 5)));
    EXPECT_EQ(CHighscoreClient::PercentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(CHighscoreClient::PercentEncode("a b\"'%+&=\n\xE9"), "a%20b%22%27%25%2B%26%3D%0A%E9");
    // Marks that other encoders leave alone are escaped too.
    EXPECT_EQ(CHighscoreClient::PercentEncode("!*()/?#@\x7F\xFF"),
              "%21%2A%28%29%2F%3F%23%40%7F%FF");
    // The check value counts the name's bytes before encoding.
    EXPECT_EQ(client.RequestUrl("%%", 7, true),
              base + "name=%25%25&score=7&cs=" + std::to_string(CheckValue(7, 2)));
}

TEST(HighscoreUrl, LongestGameQueryFitsAndLongerIsCut)
{
    CHighscoreClient client("http://h");
    const std::string base = "http://h/cgi-bin/vornik_score2.pl?";
    const std::string worst = client.RequestUrl("\"\"\"\"\"\"\"\"", INT_MAX, true);
    const std::string query = worst.substr(base.size());
    EXPECT_LE(query.size(), CHighscoreClient::kMaxQueryChars);
    EXPECT_EQ(query, "name=%22%22%22%22%22%22%22%22&score=2147483647&cs=" +
                         std::to_string(CheckValue(INT_MAX, 8)));

    const std::string cut = client.RequestUrl(std::string(100, '"'), 1, true);
    EXPECT_EQ(cut.size(), base.size() + CHighscoreClient::kMaxQueryChars);
}

TEST(HighscoreUrl, EndpointComesFromTheEnvironment)
{
    setenv(CHighscoreClient::kEndpointVariable, "http://127.0.0.1:1234", 1);
    EXPECT_EQ(CHighscoreClient().Endpoint(), "http://127.0.0.1:1234");
    setenv(CHighscoreClient::kEndpointVariable, "", 1);
    EXPECT_EQ(CHighscoreClient().Endpoint(), CHighscoreClient::kDefaultEndpoint);
    unsetenv(CHighscoreClient::kEndpointVariable);
    EXPECT_EQ(CHighscoreClient().Endpoint(), CHighscoreClient::kDefaultEndpoint);
}

// Polls as a frame loop would, one poll every few milliseconds, until the request is done or
// the bound has passed; gives the longest time one poll took.
struct CPolled {
    bool done = false;
    kit::Clock::duration waited{};
    kit::Clock::duration longestPoll{};
};

CPolled PollUntilDone(CHighscoreClient& client, CPlay& play,
                      kit::Clock::duration bound = WaitBound())
{
    CPolled polled;
    const auto start = kit::Clock::now();
    while (!polled.done && kit::Clock::now() - start < bound) {
        const auto before = kit::Clock::now();
        const std::optional<CHighscoreClient::CAnswer> answer = client.Poll();
        polled.done = answer.has_value();
        if (answer)
            play.Take(*answer);
        polled.longestPoll = std::max(polled.longestPoll, kit::Clock::now() - before);
        if (!polled.done)
            std::this_thread::sleep_for(5ms);
    }
    polled.waited = kit::Clock::now() - start;
    return polled;
}

// One request from start to answer, as the game makes it.
void Request(CHighscoreClient& client, CPlay& play, bool submit)
{
    ASSERT_TRUE(play.Start(client, submit));
    ASSERT_TRUE(PollUntilDone(client, play).done);
}

class ClientServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scored.StartInFolder()); }

    kit::CScoredInFolder scored;
};

TEST_F(ClientServiceTest, SubmissionIsStoredAndShown)
{
    CHighscoreClient client(scored.Endpoint());
    CPlay best("O'Hara", 900);
    Request(client, best, true);
    EXPECT_EQ(best.shown, 1);
    // The game's "Very good!" test: the name between two line feeds, even for the best entry.
    EXPECT_NE(best.text.find("\nO'Hara\n900"), std::string::npos) << best.text;

    CPlay second("b\"%~", 300);
    Request(client, second, true);
    EXPECT_EQ(second.text, "\n\nO'Hara\n900\nb\"%~\n300");

    CPlay viewer("nobody", 5);
    Request(client, viewer, false);
    EXPECT_EQ(viewer.text, second.text);
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 2u);
}

// A record the service refuses (these are not records at all, one of them larger than a request
// may be) still lets the score through, by the old submission, once and unverified.
TEST_F(ClientServiceTest, AScoreWhoseRecordIsRefusedStillReachesTheService)
{
    CHighscoreClient client(scored.Endpoint());
    for (const std::size_t bytes : {std::size_t{100}, std::size_t{300000}}) {
        CPlay play("r" + std::to_string(bytes % 1000), 400 + static_cast<int>(bytes % 1000));
        play.record.assign(bytes, 0x5a);
        Request(client, play, true);
        EXPECT_NE(play.text.find("\n" + play.name + "\n" + std::to_string(play.score)),
                  std::string::npos)
            << play.text;
    }
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 2u);
}

TEST(HighscoreFaults, StoppedServiceShowsNotAvailable)
{
    // A port held bound without listening refuses every connection, and no other test can take it
    // the way it could take the port of a stopped service.
    const kit::CClosedPort closed;
    ASSERT_GT(closed.Port(), 0);
    CHighscoreClient client("http://127.0.0.1:" + std::to_string(closed.Port()));
    CPlay play("alice", 10);
    play.text = "old table";
    const auto start = kit::Clock::now();
    Request(client, play, true);
    EXPECT_LT(kit::Clock::now() - start, WaitBound());
    EXPECT_EQ(play.text, "not available");
    EXPECT_EQ(play.shown, 1);
}

TEST(HighscoreFaults, SilentServiceKeepsThePreviousTableWithinTheLimit)
{
    std::vector<int> held;
    std::mutex heldMutex;
    kit::CFakeService silent([&](int fd, const std::atomic<bool>&) {
        std::lock_guard lock(heldMutex);
        held.push_back(fd);
    });
    CPlay play("alice", 10);
    play.text = "previous";
    const auto start = kit::Clock::now();
    {
        CHighscoreClient client(silent.Endpoint(), kShortLimits);
        Request(client, play, true);
    }
    const auto waited = kit::Clock::now() - start;
    // libcurl's own clock may end its limit a few microseconds before ours has seen it pass.
    EXPECT_GE(waited, std::chrono::milliseconds(kShortLimits.requestTimeoutMs - 2));
    EXPECT_LT(waited, WaitBound(kShortLimits));
    EXPECT_EQ(play.text, "previous");
    EXPECT_EQ(play.shown, 1);
    std::lock_guard lock(heldMutex);
    for (int fd : held)
        kit::CloseSocket(fd);
}

TEST(HighscoreFaults, EndlessBodyIsCutAtTheLimit)
{
    kit::CFakeService endless([](int fd, const std::atomic<bool>& stop) {
        if (!kit::ReadHead(fd).empty()) {
            kit::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
            const std::string chunk(1000, 'x');
            const auto until = kit::Clock::now() + 10s;
            for (int sent = 0; !stop && sent < 100'000 && kit::Clock::now() < until; ++sent) {
                if (!kit::SendAll(fd, chunk))
                    break;
            }
        }
        kit::CloseSocket(fd);
    });
    CPlay play("alice", 10);
    const auto start = kit::Clock::now();
    {
        CHighscoreClient client(endless.Endpoint());
        Request(client, play, false);
    }
    EXPECT_LT(kit::Clock::now() - start, WaitBound());
    EXPECT_EQ(play.text, std::string(CHighscoreClient::CLimits().maxBodyBytes, 'x'));
    // The limit is the client's own: a smaller one cuts there.
    {
        CHighscoreClient client(endless.Endpoint(), kShortLimits);
        Request(client, play, false);
    }
    EXPECT_EQ(play.text, std::string(kShortLimits.maxBodyBytes, 'x'));
}

TEST(HighscoreFaults, RequestIsPlainAndAnswerKeptAsReceived)
{
    std::string seen;
    std::mutex seenMutex;
    const std::string answers[] = {
        // A body cut short keeps what arrived.
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nA\n12",
        // The body is the table whatever the status says.
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 9\r\n\r\nbad name\n",
        // An answer broken off inside its head did not open the URL: the table stays.
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
        // A service that cannot read its table has none to show, whatever its reason says.
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 7\r\n\r\nbusy db",
    };
    std::atomic<int> answer{0};
    kit::CFakeService fixed([&](int fd, const std::atomic<bool>&) {
        const std::string head = kit::ReadHead(fd);
        if (!head.empty()) {
            {
                std::lock_guard lock(seenMutex);
                seen = head;
            }
            kit::SendAll(fd, answers[answer++ % std::size(answers)]);
        }
        kit::CloseSocket(fd);
    });
    CHighscoreClient client(fixed.Endpoint());
    CPlay play("a b", 77);
    play.text = "previous";
    Request(client, play, true);
    EXPECT_EQ(play.text, "A\n12");
    {
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seen.rfind("GET /cgi-bin/vornik_score2.pl?name=a%20b&score=77&cs=" +
                                 std::to_string(CheckValue(77, 3)) + " HTTP/1.1\r\n",
                             0),
                  0u)
            << seen;
        EXPECT_NE(seen.find("\r\nUser-Agent: InetURL/1.0\r\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << seen;
    }
    Request(client, play, false);
    EXPECT_EQ(play.text, "bad name\n");
    {
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seen.rfind("GET /cgi-bin/vornik_score2.pl? HTTP/1.1\r\n", 0), 0u) << seen;
    }
    Request(client, play, false);
    EXPECT_EQ(play.text, "bad name\n");
    Request(client, play, false);
    EXPECT_EQ(play.text, "not available");
    EXPECT_EQ(play.shown, 4);
}

TEST_F(ClientServiceTest, RequestOffTheCallersThreadArrivesThroughThePoll)
{
    CHighscoreClient client(scored.Endpoint());
    EXPECT_FALSE(client.Poll().has_value()) << "nothing started";

    CPlay best("O'Hara", 900);
    ASSERT_TRUE(best.Start(client, true));
    EXPECT_TRUE(client.Busy());
    // One at a time: a second request is refused until the first has been polled to its end.
    CPlay other("other", 50);
    EXPECT_FALSE(other.Start(client, true));
    EXPECT_EQ(best.shown, 0) << "the handler hears of the result only through Poll";

    ASSERT_TRUE(PollUntilDone(client, best).done);
    EXPECT_EQ(best.shown, 1);
    EXPECT_NE(best.text.find("\nO'Hara\n900"), std::string::npos) << best.text;
    EXPECT_FALSE(client.Busy());
    EXPECT_FALSE(client.Poll().has_value()) << "a result is applied once";
    EXPECT_EQ(best.shown, 1);
    EXPECT_EQ(other.shown, 0);

    // A fetch from the menu gives the same table, and submits nothing.
    CPlay viewer("nobody", 5);
    ASSERT_TRUE(viewer.Start(client, false));
    ASSERT_TRUE(PollUntilDone(client, viewer).done);
    EXPECT_EQ(viewer.text, best.text);
    EXPECT_EQ(kit::StoredRows(scored.Database()), std::vector<std::string>{"O'Hara 900"});

    // A stopped service: "not available", through the poll as well.
    scored.Stop();
    CPlay late("late", 10);
    late.text = "old table";
    ASSERT_TRUE(late.Start(client, true));
    ASSERT_TRUE(PollUntilDone(client, late).done);
    EXPECT_EQ(late.text, "not available");
    EXPECT_EQ(late.shown, 1);
}

TEST(HighscoreFaults, SilentServiceLeavesTheCallerFreeUntilTheLimit)
{
    std::mutex heldMutex;
    std::vector<int> held;
    std::atomic<int> accepted{0};
    kit::CFakeService silent([&](int fd, const std::atomic<bool>&) {
        std::lock_guard lock(heldMutex);
        held.push_back(fd);
        ++accepted;
    });
    CHighscoreClient client(silent.Endpoint());
    CPlay play("alice", 10);
    play.text = "previous";
    ASSERT_TRUE(play.Start(client, true));
    const CPolled polled = PollUntilDone(client, play);
    ASSERT_TRUE(polled.done);
    EXPECT_GE(accepted.load(), 1);
    // The caller polled all along; the request itself took the client's whole limit.
    EXPECT_LT(polled.longestPoll, 100ms);
    EXPECT_GE(polled.waited, std::chrono::milliseconds(CHighscoreLimits{}.requestTimeoutMs - 100));
    EXPECT_EQ(play.text, "previous");
    EXPECT_EQ(play.shown, 1);
    std::lock_guard lock(heldMutex);
    for (int fd : held)
        kit::CloseSocket(fd);
}

TEST(HighscoreFaults, CancelAndDestructionDropARunningRequestAtOnce)
{
    std::mutex heldMutex;
    std::vector<int> held;
    std::atomic<int> accepted{0};
    kit::CFakeService silent([&](int fd, const std::atomic<bool>&) {
        std::lock_guard lock(heldMutex);
        held.push_back(fd);
        ++accepted;
    });
    CPlay play("alice", 10);
    play.text = "previous";
    // Cancelled once the service has taken the first connection, destroyed once it holds the
    // table request unanswered.
    for (int stage = 0; stage < 2; ++stage) {
        auto client = std::make_unique<CHighscoreClient>(silent.Endpoint());
        const int before = accepted;
        ASSERT_TRUE(play.Start(*client, true));
        // Wait until the service holds the connection (bounded), so the request is in flight.
        for (auto until = kit::Clock::now() + 5s;
             accepted < before + 1 + stage && kit::Clock::now() < until;)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(accepted, before + 1 + stage);
        const auto start = kit::Clock::now();
        if (stage == 0) {
            client->Cancel();
            EXPECT_FALSE(client->Busy());
            EXPECT_FALSE(client->Poll().has_value());
            // The client takes a new request after a cancel.
            ASSERT_TRUE(play.Start(*client, false));
        }
        client.reset();
        EXPECT_LT(kit::Clock::now() - start, 500ms) << "stage " << stage;
    }
    EXPECT_EQ(play.text, "previous");
    EXPECT_EQ(play.shown, 0);
    std::lock_guard lock(heldMutex);
    for (int fd : held)
        kit::CloseSocket(fd);
}

// ---- Scores the service could not take ----------------------------------------------------

// A store of unsent scores in a folder of the test's own.
struct CStoreFolder {
    CStoreFolder() : dir(kit::TempDir()) {}
    ~CStoreFolder() { std::filesystem::remove_all(dir); }
    std::string Path() const { return dir + "/unsent-scores"; }
    std::deque<CUnsentScores::CEntry> Entries() const { return CUnsentScores(Path()).Entries(); }
    std::string dir;
};

// The answer of one request, as Poll gives it.
CHighscoreClient::CAnswer Answer(CHighscoreClient& client, const std::string& name, int score,
                                 bool submit)
{
    CHighscoreClient::CAnswer answer;
    EXPECT_TRUE(client.StartRequest(name, score, submit));
    for (auto until = kit::Clock::now() + WaitBound() * 3; kit::Clock::now() < until;) {
        if (std::optional<CHighscoreClient::CAnswer> polled = client.Poll())
            return *polled;
        std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "no answer";
    return answer;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A score made while the service is down reaches the table with the next request that finds the
// service, once.
TEST(HighscoreUnsent, AScoreMadeWhileTheServiceIsDownGoesWithTheNextRequest)
{
    const CStoreFolder store;
    {
        const kit::CClosedPort closed;
        CHighscoreClient client("http://127.0.0.1:" + std::to_string(closed.Port()));
        client.KeepUnsentScoresIn(store.Path());
        const CHighscoreClient::CAnswer answer = Answer(client, "anna", 496, true);
        EXPECT_EQ(answer.reply, EServiceReply::kUnavailable);
        EXPECT_EQ(answer.keptScore, 496);
        // A table fetched from the menu has no score to keep.
        EXPECT_EQ(Answer(client, "anna", 0, false).keptScore, 0);
    }
    EXPECT_EQ(store.Entries(), (std::deque<CUnsentScores::CEntry>{{"anna", 496}}));

    kit::CScoredInFolder scored;
    ASSERT_TRUE(scored.StartInFolder());
    CHighscoreClient client(scored.Endpoint());
    client.KeepUnsentScoresIn(store.Path());
    const CHighscoreClient::CAnswer first = Answer(client, "bob", 0, false);
    EXPECT_EQ(first.reply, EServiceReply::kTable);
    EXPECT_EQ(first.sentEarlier, 1);
    ASSERT_TRUE(first.text);
    EXPECT_EQ(*first.text, "\n\nanna\n496");
    EXPECT_TRUE(store.Entries().empty());
    const CHighscoreClient::CAnswer second = Answer(client, "bob", 30, true);
    EXPECT_EQ(second.sentEarlier, 0);
    ASSERT_TRUE(second.text);
    EXPECT_EQ(Count(*second.text, "\nanna\n"), 1u) << *second.text;
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 2u);
}

// Past the service's limit a score waits; it is tried again, oldest first, and stays until the
// service takes it.
TEST(HighscoreUnsent, AScoreOverTheServicesLimitWaitsItsTurn)
{
    const CStoreFolder store;
    kit::CScoredInFolder scored;
    ASSERT_TRUE(scored.StartInFolder({"--submits-per-minute", "1"}));
    CHighscoreClient client(scored.Endpoint());
    client.KeepUnsentScoresIn(store.Path());
    EXPECT_EQ(Answer(client, "first", 10, true).reply, EServiceReply::kTable);
    const CHighscoreClient::CAnswer limited = Answer(client, "second", 20, true);
    EXPECT_EQ(limited.reply, EServiceReply::kLimited);
    EXPECT_EQ(limited.keptScore, 20);
    const CHighscoreClient::CAnswer third = Answer(client, "third", 30, true);
    EXPECT_EQ(third.sentEarlier, 0);
    EXPECT_EQ(store.Entries(), (std::deque<CUnsentScores::CEntry>{{"second", 20}, {"third", 30}}));
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), 1u);
}

// A service that takes the connection and never answers: the score waits, and so does every
// score kept before it.
TEST(HighscoreUnsent, ASilentServiceKeepsEveryScore)
{
    std::vector<int> held;
    std::mutex heldMutex;
    kit::CFakeService silent([&](int fd, const std::atomic<bool>&) {
        std::lock_guard lock(heldMutex);
        held.push_back(fd);
    });
    const CStoreFolder store;
    {
        CUnsentScores earlier(store.Path());
        earlier.Add("early", 5);
    }
    CHighscoreClient client(silent.Endpoint(), kShortLimits);
    client.KeepUnsentScoresIn(store.Path());
    const CHighscoreClient::CAnswer answer = Answer(client, "anna", 496, true);
    EXPECT_EQ(answer.reply, EServiceReply::kUnavailable);
    EXPECT_EQ(answer.keptScore, 496);
    EXPECT_EQ(answer.sentEarlier, 0);
    EXPECT_EQ(store.Entries(), (std::deque<CUnsentScores::CEntry>{{"early", 5}, {"anna", 496}}));
    std::lock_guard lock(heldMutex);
    for (int fd : held)
        close(fd);
}

// A service that refuses a score for good (a 400) is not asked again: the kept one is dropped and
// the new one is not kept.
TEST(HighscoreUnsent, AScoreTheServiceRefusesIsNotKept)
{
    kit::CFakeService refusing([](int fd, const std::atomic<bool>&) {
        if (!kit::ReadHead(fd).empty())
            kit::SendAll(fd,
                         "HTTP/1.1 400 Bad Request\r\nContent-Length: 16\r\n\r\nbad check value\n");
        close(fd);
    });
    const CStoreFolder store;
    {
        CUnsentScores earlier(store.Path());
        earlier.Add("early", 5);
    }
    CHighscoreClient client(refusing.Endpoint());
    client.KeepUnsentScoresIn(store.Path());
    const CHighscoreClient::CAnswer answer = Answer(client, "anna", 496, true);
    EXPECT_EQ(answer.reply, EServiceReply::kRefused);
    EXPECT_EQ(answer.keptScore, 0);
    EXPECT_TRUE(store.Entries().empty());
}

// The service tells a submitting game where its score stands in the whole table, in a header
// that older games never read; a fetch from the menu gets none.
TEST(HighscoreRank, ASubmittedScoreComesBackWithItsPlace)
{
    kit::CScoredInFolder scored;
    ASSERT_TRUE(scored.StartInFolder({"--submits-per-minute", "100"}));
    CHighscoreClient client(scored.Endpoint());
    const struct {
        const char* name;
        int score;
        long long rank;
    } cases[] = {{"a", 100, 1}, {"b", 50, 2}, {"c", 100, 2}, {"d", 10, 4}, {"e", 200, 1}};
    for (const auto& c : cases) {
        const CHighscoreClient::CAnswer answer = Answer(client, c.name, c.score, true);
        EXPECT_EQ(answer.reply, EServiceReply::kTable) << c.name;
        EXPECT_EQ(answer.rank, c.rank) << c.name;
    }
    for (int k = 0; k < 12; ++k)
        Answer(client, "f", 500, true);
    EXPECT_EQ(Answer(client, "low", 1, true).rank, 18);
    EXPECT_EQ(Answer(client, "viewer", 0, false).rank, 0);
    const kit::CReply raw = kit::Get(scored.Port(), "/cgi-bin/vornik_score2.pl?");
    EXPECT_EQ(raw.head.find("X-Vornik-Rank"), std::string::npos) << raw.head;
}

}  // namespace

// A game's record goes first as a POST to the record path; whatever that is answered but 200
// (a service without the path, a record it refuses), the submission follows as the old GET,
// which stores the score unverified. The record travels byte for byte.
TEST(HighscoreRecord, IsPostedAndTheOldSubmissionFollowsUnlessItIsTaken)
{
    const struct {
        const char* answer;  // to the POST
        int requests;
        const char* shown;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nverified\n", 1, "verified\n"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnone", 2, "table\n"},
        {"HTTP/1.1 422 Unprocessable Content\r\nContent-Length: 3\r\n\r\nno\n", 2, "table\n"},
        {"HTTP/1.1 413 Content Too Large\r\nContent-Length: 3\r\n\r\nno\n", 2, "table\n"},
    };
    std::vector<uint8_t> record(70000);
    for (std::size_t k = 0; k < record.size(); ++k)
        record[k] = static_cast<uint8_t>(k * 7 + k / 251);
    for (const auto& c : cases) {
        std::mutex mutex;
        std::vector<std::string> seen;
        kit::CFakeService fake([&](int fd, const std::atomic<bool>&) {
            const std::string request = kit::ReadRequest(fd);
            if (!request.empty()) {
                const bool post = request.rfind("POST ", 0) == 0;
                {
                    std::lock_guard lock(mutex);
                    seen.push_back(request);
                }
                kit::SendAll(fd, post ? c.answer
                                      : "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntable\n");
            }
            kit::CloseSocket(fd);
        });
        CHighscoreClient client(fake.Endpoint());
        CPlay play("bob", 321);
        play.record = record;
        Request(client, play, true);
        EXPECT_EQ(play.text, c.shown) << c.answer;
        std::lock_guard lock(mutex);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.requests)) << c.answer;
        const std::string query = "name=bob&score=321&cs=" + std::to_string(CheckValue(321, 3));
        EXPECT_EQ(seen[0].rfind("POST /record?" + query + " HTTP/1.1\r\n", 0), 0u) << seen[0];
        EXPECT_NE(seen[0].find("\r\nContent-Type: application/octet-stream\r\n"),
                  std::string::npos);
        const std::size_t body = seen[0].find("\r\n\r\n") + 4;
        EXPECT_TRUE(seen[0].compare(body, std::string::npos,
                                    std::string(record.begin(), record.end())) == 0);
        if (c.requests == 2) {
            EXPECT_EQ(seen[1].rfind("GET /cgi-bin/vornik_score2.pl?" + query + " HTTP/1.1\r\n", 0),
                      0u)
                << seen[1];
        }
    }
}

// Without a record, or when only fetching, nothing is posted.
TEST(HighscoreRecord, WithoutARecordTheSubmissionIsTheOldGet)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    kit::CFakeService fake([&](int fd, const std::atomic<bool>&) {
        const std::string request = kit::ReadRequest(fd);
        if (!request.empty()) {
            std::lock_guard lock(mutex);
            seen.push_back(request.substr(0, request.find(' ')));
        }
        kit::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntable\n");
        kit::CloseSocket(fd);
    });
    CHighscoreClient client(fake.Endpoint());
    CPlay play("bob", 321);
    Request(client, play, true);
    play.record = {1, 2, 3};
    Request(client, play, false);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"GET", "GET"}));
}
