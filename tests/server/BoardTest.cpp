// Several services on one PostgreSQL database: one board, one allowance per address, and no
// acknowledged entry lost when a service is killed or the database restarts.

#include "CheckValue.h"
#include "PgKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/cgi-bin/vornik_score2.pl";

std::string Target(const std::string& name, int score)
{
    return kPath + "?name=" + name + "&score=" + std::to_string(score) +
           "&cs=" + std::to_string(CheckValue(score, static_cast<int>(name.size())));
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        if (!postgres.Start(problem))
            GTEST_SKIP() << problem;
        database = postgres.NewDatabase();
        ASSERT_FALSE(database.empty());
    }
    void TearDown() override
    {
        for (auto& s : services)
            s->Stop();
        for (const std::string& d : dirs)
            std::filesystem::remove_all(d);
    }

    kit::CScored& StartService(std::vector<std::string> flags = {})
    {
        dirs.push_back(kit::TempDir());
        services.push_back(std::make_unique<kit::CScored>());
        flags.insert(flags.begin(), {"--db", database});
        EXPECT_TRUE(services.back()->Start(dirs.back(), flags))
            << kit::ReadFile(dirs.back() + "/scored.log");
        return *services.back();
    }

    bool WaitFor200(int port, std::chrono::seconds limit)
    {
        for (const auto until = kit::Clock::now() + limit; kit::Clock::now() < until;) {
            if (kit::Get(port, kPath).status == 200)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    kit::CPostgres postgres;
    std::string database;
    std::vector<std::string> dirs;
    std::vector<std::unique_ptr<kit::CScored>> services;
};

TEST_F(BoardTest, WhileTheDatabaseIsDownEveryAnswerIs503AndThenItComesBack)
{
    kit::CScored& scored = StartService();
    ASSERT_EQ(kit::Get(scored.Port(), Target("before", 10)).status, 200);
    ASSERT_TRUE(postgres.Stop("fast"));
    for (const std::string& target :
         {Target("during", 20), kPath, std::string("/"), std::string("/table.json")}) {
        const kit::CReply reply = kit::Get(scored.Port(), target);
        EXPECT_EQ(reply.status, 503) << target;
        EXPECT_NE(reply.head.find("Retry-After: "), std::string::npos) << target;
        EXPECT_EQ(reply.body.find("before"), std::string::npos) << target;
    }
    ASSERT_TRUE(postgres.StartAgain());
    ASSERT_TRUE(WaitFor200(scored.Port(), 10s)) << kit::ReadFile(dirs.back() + "/scored.log");
    EXPECT_EQ(kit::Get(scored.Port(), Target("after", 30)).body, "\n\nafter\n30\nbefore\n10");
}

TEST_F(BoardTest, ThePasswordIsNeverShown)
{
    // The test's server takes any password; a wrong host makes the start fail with libpq's reason.
    const std::string secret = "Sekr1tPass";
    const std::string good = database + "&password=" + secret;
    const std::string bad = "postgresql://vornik:" + secret + "@127.0.0.1:1/none?connect_timeout=2";
    const std::string unreadable = "postgresql://vornik:" + secret + "@[::1/x";
    struct CCase {
        std::string db;
        bool starts;
    } cases[] = {{good, true}, {bad, false}, {unreadable, false}};
    for (const CCase& c : cases) {
        dirs.push_back(kit::TempDir());
        kit::CScored scored;
        EXPECT_EQ(scored.Start(dirs.back(), {"--db", c.db}), c.starts) << c.db;
        if (c.starts) {
            EXPECT_EQ(kit::Get(scored.Port(), Target("pw", 1)).status, 200);
        }
        scored.Stop();
        const std::string log = kit::ReadFile(dirs.back() + "/scored.log");
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
        EXPECT_NE(log.find(c.starts ? "database postgresql" : "cannot open the database"),
                  std::string::npos)
            << log;
    }
}

// Whatever the store, hostile input is answered alike, and none of it is stored.
TEST_F(BoardTest, BadInputGetsTheSameAnswersOnBothStores)
{
    kit::CScored& pg = StartService();
    dirs.push_back(kit::TempDir());
    kit::CScored sqlite;
    ASSERT_TRUE(sqlite.Start(dirs.back()));
    const std::string cs = std::to_string(CheckValue(100, 5));
    const std::string targets[] = {
        kPath + "?name=alice&score=100&cs=" + std::to_string(CheckValue(100, 5) ^ 1),
        Target("abcdefghi", 100),
        Target("' OR 1=1; DROP TABLE scores;--", 100),
        Target("x\ny", 100),
        kPath + "?name=a'b\"&score=100&cs=" + cs,
        kPath + "?name=%G1%%2&score=100&cs=" + cs,
        kPath + "?name=alice&score=-1&cs=" + cs,
        kPath + "?" + std::string(8'000, 'a'),
        kPath + "?" + std::string(10'000, 'a'),
        "/elsewhere?" + Target("lost", 100).substr(kPath.size() + 1),
    };
    for (const std::string& target : targets) {
        const kit::CReply a = kit::Get(pg.Port(), target);
        const kit::CReply b = kit::Get(sqlite.Port(), target);
        EXPECT_EQ(a.status, b.status) << target.substr(0, 80);
        EXPECT_EQ(a.body, b.body) << target.substr(0, 80);
        EXPECT_GE(a.status, 400) << target.substr(0, 80);
    }
    const std::string get = "GET " + kPath + " HTTP/1.1\r\nHost: x\r\n";
    const kit::CCut floodA = kit::Pour(pg.Port(), get, "X-Pad: a\r\n", 8 << 20);
    const kit::CCut floodB = kit::Pour(sqlite.Port(), get, "X-Pad: a\r\n", 8 << 20);
    EXPECT_EQ(floodA.answer.substr(0, 12), floodB.answer.substr(0, 12));
    EXPECT_EQ(kit::CPostgres::Rows(database, "SELECT count(*) FROM scores"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(kit::StoredRows(sqlite.Database()).empty());
    sqlite.Stop();
}

TEST_F(BoardTest, ASlowDatabaseDoesNotQueueMoreThanTheBound)
{
    kit::CScored& scored = StartService({"--workers", "1", "--queue", "2"});
    ASSERT_EQ(kit::Get(scored.Port(), Target("first", 10)).status, 200);
    // Another session holds the table, so every read waits for it.
    PGconn* holder = PQconnectdb(database.c_str());
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE scores IN ACCESS EXCLUSIVE MODE"));
    constexpr int kReads = 8;
    std::vector<int> statuses(kReads);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReads; ++i)
        readers.emplace_back([&, i] { statuses[i] = kit::Get(scored.Port(), kPath).status; });
    std::this_thread::sleep_for(1s);
    PQclear(PQexec(holder, "COMMIT"));
    PQfinish(holder);
    for (auto& r : readers)
        r.join();
    std::map<int, int> count;
    for (int s : statuses)
        ++count[s];
    // One read at the worker and two waiting; the rest turned away at once.
    EXPECT_LE(count[200], 3);
    EXPECT_GE(count[200], 1);
    EXPECT_EQ(count[200] + count[503], kReads);
}

TEST_F(BoardTest, FourServicesServeOneBoardThroughAKillAndARestart)
{
    constexpr int kServices = 4;
    std::vector<int> ports;
    for (int i = 0; i < kServices; ++i)
        ports.push_back(StartService().Port());

    // What one service stores, every one serves from then on.
    ASSERT_EQ(kit::Get(ports[0], Target("shared", 5), "127.0.2.1").status, 200);
    for (int port : ports)
        EXPECT_EQ(kit::Get(port, kPath).body, "\n\nshared\n5") << port;

    // Many clients send seven submissions from each of their addresses, each to another service
    // than the one before, while one service is killed and the database server crashes and comes
    // back. Six a minute are allowed: the seventh is refused by whichever service gets it.
    constexpr int kClients = 8;
    constexpr int kTries = 7;
    struct CAddress {
        int stored = 0;
        int refused = 0;
        int other = 0;  // 503, or no answer
    };
    std::mutex mutex;
    std::set<std::string> acked;
    std::map<std::string, CAddress> addresses;
    std::map<int, int> statuses;
    std::atomic<int> unavailable{0};
    std::atomic<bool> killed{false};
    const auto end = kit::Clock::now() + 7s;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int n = 0; kit::Clock::now() < end && n < 20'000; ++n) {
                const int k = n / kTries;
                const std::string from = "127." + std::to_string(10 + c) + "." +
                                         std::to_string(k / 250) + "." +
                                         std::to_string(1 + k % 250);
                const std::string name = "c" + std::to_string(c) + "n" + std::to_string(n);
                const int score = 1 + c * 100'000 + n;
                int service = (c + n) % kServices;
                if (killed && service == kServices - 1)
                    service = c % (kServices - 1);
                const kit::CReply reply =
                    kit::Get(ports[service], Target(name, score), from.c_str());
                unavailable += reply.status == 503;
                std::lock_guard lock(mutex);
                ++statuses[reply.status];
                CAddress& address = addresses[from];
                if (reply.status == 200) {
                    acked.insert(name + " " + std::to_string(score));
                    ++address.stored;
                } else if (reply.status == 429) {
                    ++address.refused;
                } else {
                    ++address.other;
                }
            }
        });
    }
    std::this_thread::sleep_for(1500ms);
    services.back()->Crash();
    killed = true;
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(postgres.Stop("immediate"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(postgres.StartAgain());
    for (auto& t : clients)
        t.join();

    // The three left came back by themselves, and the board kept every acknowledged entry.
    for (int i = 0; i < kServices - 1; ++i)
        EXPECT_TRUE(WaitFor200(ports[i], 10s)) << i;
    std::set<std::string> stored;
    for (const std::string& row : kit::CPostgres::Rows(database, "SELECT name, score FROM scores"))
        stored.insert(row);
    std::size_t lost = 0;
    for (const std::string& entry : acked)
        lost += stored.count(entry) == 0;
    EXPECT_EQ(lost, 0u) << "of " << acked.size() << " acknowledged";
    EXPECT_GT(unavailable, 0) << "the database restart was not seen";
    // Stored, refused, not available now, or (the killed service) no answer: nothing else.
    for (const auto& [status, count] : statuses)
        EXPECT_TRUE(status == 200 || status == 429 || status == 503 || status == 0)
            << count << " answers " << status;
    int whole = 0;
    for (const auto& [from, address] : addresses) {
        EXPECT_LE(address.stored, 6) << from;
        if (address.stored + address.refused == kTries) {
            ++whole;
            EXPECT_EQ(address.stored, 6) << from;
        }
    }
    EXPECT_GT(whole, 20) << "too few addresses were answered throughout";
}

}  // namespace
