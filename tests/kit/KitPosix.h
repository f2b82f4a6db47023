#pragma once

// The POSIX half of the test kit: sockets and temporary folders (the child
// processes are in Process.h).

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

}  // namespace kit
