/*
 * Starts the score server in a child process with one chosen listen() call made to fail, and
 * checks that it gives up by itself with status 1 and a message naming the address. The helper
 * gathers the child's stdout and stderr through one pipe while polling for its end. The test calls
 * it once per failing call, each time with a fresh folder for the database.
 */
#include "ScoredKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

struct CExit {
    bool ended = false;
    // Stays -1 when there is no exit status to report: the pipe could not be made, or a signal
    // ended the child.
    int status = -1;
    std::string output;
};

// Runs vornik-scored with the listen() fault preloaded and waits, bounded, for it to end.
CExit RunWithFailingListen(const std::string& dir, int failingCall)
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
        setenv("LD_PRELOAD", FAIL_LISTEN_LIBRARY, 1);
        setenv("VORNIK_TEST_FAIL_LISTEN", std::to_string(failingCall).c_str(), 1);
        const std::string db = dir + "/scores.sqlite";
        execl(VORNIK_SCORED, VORNIK_SCORED, "--bind", "127.0.0.1", "--port", "0", "--db",
              db.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; 127 cannot be mistaken for the expected 1.
        _exit(127);
    }
    close(out[1]);
    // Without this, read() on an empty pipe would block, and neither waitpid nor the deadline
    // would be looked at.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    for (const auto until = kit::Clock::now() + 10s; kit::Clock::now() < until;) {
        char chunk[512];
        // Emptied on every round, since a full pipe would block the child in its write.
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
            result.output.append(chunk, static_cast<std::size_t>(n));
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.ended = true;
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!result.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Picks up what the child wrote between the last read and its end.
    char chunk[512];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        result.output.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Both listen() calls of the start count: the library's, and the one that widens the backlog.
TEST(ServiceStartup, AFailedListenEndsTheStartWithAReason)
{
    for (int call : {1, 2}) {
        const std::string dir = kit::TempDir();
        ASSERT_FALSE(dir.empty());
        const CExit result = RunWithFailingListen(dir, call);
        EXPECT_TRUE(result.ended) << "listen call " << call << ": still serving\n" << result.output;
        EXPECT_EQ(result.status, 1) << "listen call " << call << "\n" << result.output;
        EXPECT_NE(result.output.find("vornik-scored: cannot listen on 127.0.0.1:"),
                  std::string::npos)
            << "listen call " << call << "\n"
            << result.output;
        EXPECT_EQ(result.output.find("listening on"), std::string::npos) << result.output;
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
