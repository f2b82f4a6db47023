// The client's limits hold while the name lookup hangs: run with SlowLookup preloaded, which
// makes one host name take far longer to resolve than any limit.
#include "CHighscoreClient.h"
#include "ClosedPort.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far below the shim's delay, with room for a slow machine.
constexpr auto kBound = 5s;
constexpr CHighscoreClient::CLimits kLimits{300, 500, 4096};

class SlowLookup : public testing::Test {
protected:
    void SetUp() override
    {
        if (dlsym(RTLD_DEFAULT, "vornik_slow_lookup_loaded") == nullptr)
            GTEST_SKIP() << "the slow lookup shim is not preloaded";
        ASSERT_GT(closed.Port(), 0);
        endpoint = "http://vornik-slow.test:" + std::to_string(closed.Port());
    }

    kit::CClosedPort closed;
    std::string endpoint;
};

TEST_F(SlowLookup, RequestEndsWithinItsLimitsAsNotAvailable)
{
    CHighscoreClient client(endpoint, kLimits);
    const auto start = Clock::now();
    ASSERT_TRUE(client.StartRequest("alice", 10, true));
    std::optional<CHighscoreClient::CAnswer> answer;
    while (!answer && Clock::now() - start < kBound) {
        std::this_thread::sleep_for(5ms);
        answer = client.Poll();
    }
    ASSERT_TRUE(answer.has_value()) << "the request outlived its limits";
    EXPECT_EQ(answer->text, std::optional<std::string>(CHighscoreClient::kNotAvailable));
}

// Cancelled while the lookup hangs, and destroyed (as the stage is at exit) while it hangs.
TEST_F(SlowLookup, CancelAndDestructionReturnAtOnce)
{
    for (const bool destroy : {false, true}) {
        auto client = std::make_unique<CHighscoreClient>(endpoint, kLimits);
        ASSERT_TRUE(client->StartRequest("alice", 10, true));
        std::this_thread::sleep_for(100ms);  // the worker is inside the lookup
        const auto start = Clock::now();
        if (destroy) {
            client.reset();
        } else {
            client->Cancel();
            EXPECT_FALSE(client->Busy());
            EXPECT_FALSE(client->Poll().has_value());
        }
        EXPECT_LT(Clock::now() - start, 1s) << (destroy ? "destruction" : "cancel");
    }
}

}  // namespace
