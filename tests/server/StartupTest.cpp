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
    int status = -1;
    std::string output;
};

// Runs vornik-scored on 127.0.0.1:port with the environment's additions and waits, bounded, for
// it to end; after `stopAt` (when the output contains it) the service is sent SIGTERM once.
CExit RunScored(const std::string& dir, int port,
                std::vector<std::pair<std::string, std::string>> env, const char* stopAt = nullptr)
{
    CExit result;
    int out[2];
    if (pipe(out) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        const std::string db = dir + "/scores.sqlite";
        execl(VORNIK_SCORED, VORNIK_SCORED, "--bind", "127.0.0.1", "--port",
              std::to_string(port).c_str(), "--db", db.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    bool stopped = false;
    for (const auto until = kit::Clock::now() + 10s; kit::Clock::now() < until;) {
        char chunk[512];
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
            result.output.append(chunk, static_cast<std::size_t>(n));
        if (stopAt != nullptr && !stopped && result.output.find(stopAt) != std::string::npos) {
            kill(pid, SIGTERM);
            stopped = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.ended = true;
            break;
        }
        std::this_thread::sleep_for(stopped ? 1ms : 5ms);
    }
    if (!result.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    char chunk[512];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        result.output.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A listener that cannot be had ends the start with a reason, whether the system refuses it or
// another service holds the port; two services never share one.
TEST(ServiceStartup, AFailedListenEndsTheStartWithAReason)
{
    const std::string holderDir = kit::TempDir();
    ASSERT_FALSE(holderDir.empty());
    kit::CScored holder;
    ASSERT_TRUE(holder.Start(holderDir));
    struct CCase {
        const char* what;
        int port;
        std::vector<std::pair<std::string, std::string>> env;
    } cases[] = {
        {"listen() fails",
         0,
         {{"LD_PRELOAD", FAIL_LISTEN_LIBRARY}, {"VORNIK_TEST_FAIL_LISTEN", "1"}}},
        {"the port is in use", holder.Port(), {}},
    };
    for (const CCase& c : cases) {
        const std::string dir = kit::TempDir();
        ASSERT_FALSE(dir.empty());
        const CExit result = RunScored(dir, c.port, c.env);
        EXPECT_TRUE(result.ended) << c.what << ": still serving\n" << result.output;
        EXPECT_EQ(result.status, 1) << c.what << "\n" << result.output;
        EXPECT_NE(result.output.find("vornik-scored: cannot listen on 127.0.0.1:"),
                  std::string::npos)
            << c.what << "\n"
            << result.output;
        EXPECT_EQ(result.output.find("listening on"), std::string::npos) << result.output;
        std::filesystem::remove_all(dir);
    }
    // The first service still has its port and its clients.
    EXPECT_EQ(kit::Get(holder.Port(), "/table.json").status, 200);
    holder.Stop();
    std::filesystem::remove_all(holderDir);
}

// A stop sent the moment the service says it listens ends it, every time.
TEST(ServiceStartup, SigtermRightAfterTheStartStops)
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
