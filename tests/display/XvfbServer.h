// A private Xvfb of a chosen screen size, started and stopped by its owner: for the tests'
// display and for the benchmarks that run the game in a real window.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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
