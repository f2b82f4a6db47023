// A test environment that gives the process an X display of its own: a private Xvfb started for
// the test program and stopped after it, whatever DISPLAY says, so that no test moves the
// developer's pointer or meets a window manager's placement. VORNIK_TEST_DISPLAY=1 runs the tests
// on the display in DISPLAY instead, to watch them. XvfbServer starts one of a chosen screen size
// for tests that need it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdlib>
#include <string>

#include "TempConfigHome.h"

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { Stop(); }

    // screen as "WIDTHxHEIGHTxDEPTH"; the display name (":N"), or "" when Xvfb did not start.
    std::string Start(const std::string& screen)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return "";
        pid = fork();
        if (pid < 0)
            return "";
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            // -noreset: without it the server resets whenever its last client leaves, and a test
            // that opens its next window during the reset finds no display.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        name = number.empty() ? "" : ":" + number;
        return name;
    }

    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        name.clear();
    }

    const std::string& Display() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

class XvfbDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        hadDisplay = display != nullptr;
        previousDisplay = display ? display : "";
        const char* useOwn = std::getenv("VORNIK_TEST_DISPLAY");
        if (useOwn && std::string(useOwn) == "1" && display && *display)
            return;
        const std::string name = server.Start("1024x1024x24");
        ASSERT_FALSE(name.empty()) << "Xvfb did not start";
        setenv("DISPLAY", name.c_str(), 1);
        started = true;
    }

    void TearDown() override
    {
        if (!started)
            return;
        server.Stop();
        if (hadDisplay)
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        started = false;
    }

private:
    XvfbServer server;
    bool started = false;
    bool hadDisplay = false;
    std::string previousDisplay;
};

// The main of a test program that needs a display.
#define XVFB_TEST_MAIN()                                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        ::testing::AddGlobalTestEnvironment(new XvfbDisplay);                                      \
        ::testing::AddGlobalTestEnvironment(new TempConfigHome);                                   \
        return RUN_ALL_TESTS();                                                                    \
    }
