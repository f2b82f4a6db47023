#include "ScoredKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct CExit {
    bool ended = false;
    // Stays -1 when there is no exit status to report: the pipe could not be made, or a signal
    // ended the child.
    int status = -1;
    std::string output;
};

// Runs vornik-scored on 127.0.0.1:port with the environment's additions and waits, bounded, for
// it to end; after `stopAt` (when the output contains it) the service is asked to stop once.
CExit RunScored(const std::string& dir, int port, const kit::CEnvironment& env,
                const char* stopAt = nullptr)
{
    CExit result;
    const std::string output = dir + "/output";
    kit::CProcess scored;
    if (!scored.Start({VORNIK_SCORED, "--bind", "127.0.0.1", "--port", std::to_string(port), "--db",
                       dir + "/scores.sqlite"},
                      {"", output, output}, env))
        return result;
    bool stopped = false;
    for (const auto until = kit::Clock::now() + 10s; kit::Clock::now() < until;) {
        if (stopAt != nullptr && !stopped &&
            kit::ReadFile(output).find(stopAt) != std::string::npos) {
            scored.Stop();
            stopped = true;
        }
        if (scored.Wait(stopped ? 1ms : 5ms)) {
            result.ended = true;
            break;
        }
    }
    if (!result.ended)
        scored.Kill();
    result.output = kit::ReadFile(output);
    result.status = result.ended ? scored.Status() : -1;
    return result;
}

void ExpectAFailedStart(const CExit& result, const char* what)
{
    EXPECT_TRUE(result.ended) << what << ": still serving\n" << result.output;
    EXPECT_EQ(result.status, 1) << what << "\n" << result.output;
    EXPECT_NE(result.output.find("vornik-scored: cannot listen on 127.0.0.1:"), std::string::npos)
        << what << "\n"
        << result.output;
    EXPECT_EQ(result.output.find("listening on"), std::string::npos) << result.output;
}

// A listener that cannot be had ends the start with a reason, whether the system refuses it or
// another service holds the port; two services never share one.
TEST(ServiceStartup, AFailedListenEndsTheStartWithAReason)
{
    if (std::string(FAIL_LISTEN_LIBRARY).empty())
        GTEST_SKIP() << "no library can be preloaded into a program here to make its listen() fail";
    const std::string dir = kit::TempDir();
    ASSERT_FALSE(dir.empty());
    ExpectAFailedStart(
        RunScored(dir, 0, {{"LD_PRELOAD", FAIL_LISTEN_LIBRARY}, {"VORNIK_TEST_FAIL_LISTEN", "1"}}),
        "listen() fails");
    std::filesystem::remove_all(dir);
}

TEST(ServiceStartup, APortInUseEndsTheStartWithAReason)
{
    const std::string holderDir = kit::TempDir(), dir = kit::TempDir();
    ASSERT_FALSE(holderDir.empty());
    ASSERT_FALSE(dir.empty());
    kit::CScored holder;
    ASSERT_TRUE(holder.Start(holderDir));
    ExpectAFailedStart(RunScored(dir, holder.Port(), {}), "the port is in use");
    // The first service still has its port and its clients.
    EXPECT_EQ(kit::Get(holder.Port(), "/table.json").status, 200);
    holder.Stop();
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(holderDir);
}

// A stop (SIGTERM, or what Windows has for it) sent the moment the service says it listens ends it, every time.
TEST(ServiceStartup, AStopRightAfterTheStartStops)
{
    for (int run = 0; run < 20; ++run) {
        const std::string dir = kit::TempDir();
        ASSERT_FALSE(dir.empty());
        const CExit result = RunScored(dir, 0, {}, "listening on");
        EXPECT_TRUE(result.ended) << "run " << run << ": still serving\n" << result.output;
        EXPECT_EQ(result.status, 0) << "run " << run << "\n" << result.output;
        EXPECT_NE(result.output.find("vornik-scored: stopped"), std::string::npos) << result.output;
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
