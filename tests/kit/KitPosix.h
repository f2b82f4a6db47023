#pragma once

// The POSIX half of the test kit: sockets, temporary folders and child processes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kit {

inline void CloseSocket(int fd)
{
    close(fd);
}

inline void ShutdownSending(int fd)
{
    shutdown(fd, SHUT_WR);
}

// Send and receive limits of a connected socket.
inline void SetSocketLimits(int fd, std::chrono::seconds limitSeconds)
{
    timeval limit{static_cast<time_t>(limitSeconds.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

inline int PollSockets(pollfd* fds, unsigned count, int timeoutMs)
{
    return poll(fds, count, timeoutMs);
}

constexpr int kNoSignal = MSG_NOSIGNAL;

inline std::string TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vornik-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
}

// A child program whose standard output and error are appended to a log file.
class CChild {
public:
    bool Start(std::vector<std::string> args, const std::string& log)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid > 0;
    }

    // True once it has ended (and is reaped).
    bool Ended()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }
    int Id() const { return pid; }

    // SIGTERM, then SIGKILL if it does not end within two seconds.
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             std::chrono::steady_clock::now() < until;) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
    }

    void Kill()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

}  // namespace kit
