// The service under clients that send too much, too slowly or too often: each is refused within
// the request's budget of bytes and time, and nobody else waits for them.

#include "CScoreService.h"
#include "ScoredFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/cgi-bin/vornik_score2.pl";

int StatusOf(const std::string& answer)
{
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

class HostileTest : public ::testing::Test {
protected:
    void StartService(std::vector<std::string> flags = {})
    {
        ASSERT_TRUE(scored.StartInFolder(std::move(flags)));
    }
    void ExpectStillServing()
    {
        const kit::CReply reply = kit::Get(scored.Port(), kPath, "127.0.0.2");
        EXPECT_EQ(reply.status, 200) << scored.Log();
    }

    kit::CScoredInFolder scored;
};

// Each flood would take the service's memory up by its size if it were kept; the service ends
// every one of them within one connection's budget and answers why.
TEST_F(HostileTest, FloodsAreCutWithinTheRequestBudget)
{
    StartService();
    constexpr std::size_t kFlood = 64 << 20;
    const std::string get = "GET " + kPath + " HTTP/1.1\r\nHost: x\r\n";
    struct CCase {
        const char* what;
        std::string head;
        std::string unit;
        int status;  // 0: the connection is closed without an answer
    } cases[] = {
        {"endless header lines", get, "X-Pad: a\r\n", 431},
        {"one endless header", get + "X-Pad: ", "a", 431},
        {"an endless request line", "GET /", "a", 414},
        {"a body beyond its length", get + "Content-Length: " + std::to_string(kFlood) + "\r\n\r\n",
         "x", 413},
        {"an endless chunked body", get + "Transfer-Encoding: chunked\r\n\r\n",
         "1000\r\n" + std::string(4096, 'x') + "\r\n", 0},
    };
    for (const CCase& c : cases) {
        const kit::CCut cut = kit::Pour(scored.Port(), c.head, c.unit, kFlood);
        // The socket buffers on both sides take some of it; the service keeps a small part.
        EXPECT_LT(cut.sent, 16u << 20) << c.what;
        EXPECT_EQ(StatusOf(cut.answer), c.status) << c.what << ": " << cut.answer.substr(0, 200);
        // One answer, then the connection ends: nothing of the rest is read as a request.
        EXPECT_EQ(cut.answer.find("HTTP/1.1", 1), std::string::npos) << c.what;
    }
    ExpectStillServing();
}

// Clients that hold connections and send a line now and then, or nothing: others are answered at
// once, and each slow request loses its connection when its time is up.
TEST_F(HostileTest, SlowClientsHoldNobodyElse)
{
    StartService({"--request-seconds", "2"});
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const std::string from = "127.0.1." + std::to_string(10 + i);
        const int fd = kit::Connect(scored.Port(), from.c_str());
        ASSERT_GE(fd, 0);
        if (i % 2 == 0) {
            ASSERT_TRUE(kit::SendAll(fd, "GET " + kPath + " HTTP/1.1\r\nHost: x\r\n"));
        }
        slow.push_back(fd);
    }
    const auto start = kit::Clock::now();
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < slow.size(); i += 2)
            kit::SendAll(slow[i], "X-Slow: " + std::to_string(round) + "\r\n");
        const auto asked = kit::Clock::now();
        const kit::CReply reply = kit::Get(scored.Port(), kPath, "127.0.0.2");
        EXPECT_EQ(reply.status, 200) << "round " << round;
        EXPECT_LT(kit::Clock::now() - asked, 1s) << "round " << round;
        std::this_thread::sleep_for(400ms);
    }
    // Past the request time every slow connection has been ended by the service.
    for (int fd : slow) {
        char byte;
        const ssize_t n = recv(fd, &byte, 1, 0);
        EXPECT_LE(n, 0);
        EXPECT_LT(kit::Clock::now() - start, 4s);
        close(fd);
    }
}

TEST_F(HostileTest, ConnectionsPerAddressAreBounded)
{
    StartService({"--connections-per-address", "4"});
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(kit::Connect(scored.Port(), "127.0.0.3"));
        ASSERT_GE(held.back(), 0);
    }
    // The bound is counted as the service accepts, so give it the four first.
    std::this_thread::sleep_for(100ms);
    const kit::CReply refused = kit::Get(scored.Port(), kPath, "127.0.0.3");
    EXPECT_EQ(refused.status, 0) << "a fifth connection from one address was served";
    ExpectStillServing();

    // The four are served as usual, and once they are gone the address is welcome again.
    const std::string get = "GET " + kPath + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_TRUE(kit::SendAll(held[0], get));
    char chunk[16] = {};
    EXPECT_GT(recv(held[0], chunk, sizeof chunk - 1, 0), 0);
    EXPECT_EQ(std::string(chunk).rfind("HTTP/1.1 200", 0), 0u) << chunk;
    for (int fd : held)
        close(fd);
    bool welcome = false;
    for (const auto until = kit::Clock::now() + 2s; !welcome && kit::Clock::now() < until;) {
        welcome = kit::Get(scored.Port(), kPath, "127.0.0.3").status == 200;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(welcome);
}

}  // namespace
