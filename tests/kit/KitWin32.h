#pragma once

// The Windows half of the test kit: Winsock, temporary folders and child processes.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kit {

// Winsock is started once, before any test opens a socket.
inline const bool kWinsockStarted = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

inline void CloseSocket(int fd)
{
    closesocket(static_cast<SOCKET>(fd));
}

inline void ShutdownSending(int fd)
{
    shutdown(static_cast<SOCKET>(fd), SD_SEND);
}

inline void SetSocketLimits(int fd, std::chrono::seconds limitSeconds)
{
    const DWORD limit = static_cast<DWORD>(limitSeconds.count() * 1000);
    setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&limit), sizeof limit);
    setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_SNDTIMEO,
               reinterpret_cast<const char*>(&limit), sizeof limit);
}

inline int PollSockets(pollfd* fds, unsigned count, int timeoutMs)
{
    return WSAPoll(fds, count, timeoutMs);
}

// Windows raises no signal on a write to a closed connection.
constexpr int kNoSignal = 0;

inline std::string TempDir()
{
    static unsigned count = 0;
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto dir = base / ("vornik-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++count));
        if (std::filesystem::create_directory(dir, error))
            return dir.string();
    }
    return {};
}

}  // namespace kit
