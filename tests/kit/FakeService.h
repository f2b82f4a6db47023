// A fake HTTP service on 127.0.0.1 for the client's tests and the stage's, and the readers of
// what a client sends it.
#pragma once

#include "KitSockets.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kit {

inline bool SendAll(int fd, const std::string& data)
{
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, kNoSignal);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// A misbehaving service on 127.0.0.1: every accepted connection is handed to `serve` on the
// accepting thread. Everything it does is bounded by the stop flag and by its lifetime.
class CFakeService {
public:
    using Clock = std::chrono::steady_clock;
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit CFakeService(Serve serve_, Clock::duration lifetime_ = std::chrono::seconds(15))
        : serve(std::move(serve_)), lifetime(lifetime_)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t size = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener, 8);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Accept(); });
    }

    ~CFakeService()
    {
        stop = true;
        thread.join();
        for (int fd : held)
            CloseSocket(fd);
        CloseSocket(listener);
    }

    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::vector<int> held;  // connections kept open until the end

private:
    void Accept()
    {
        const auto until = Clock::now() + lifetime;
        while (!stop && Clock::now() < until) {
            pollfd waiting{};
            waiting.fd = listener;
            waiting.events = POLLIN;
            if (PollSockets(&waiting, 1, 20) <= 0)
                continue;
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0)
                serve(fd, stop);
        }
    }

    Serve serve;
    Clock::duration lifetime;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Reads a request head; empty when the peer only connected and left.
inline std::string ReadHead(int fd)
{
    std::string head;
    char chunk[1024];
    SetSocketLimits(fd, std::chrono::seconds(2));
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return {};
        head.append(chunk, static_cast<std::size_t>(n));
    }
    return head;
}

// A head and, by its Content-Length, its body.
inline std::string ReadRequest(int fd)
{
    std::string request = ReadHead(fd);
    const std::size_t headEnd = request.find("\r\n\r\n");
    const std::size_t length = request.find("\r\nContent-Length: ");
    if (headEnd == std::string::npos || length == std::string::npos || length > headEnd)
        return request;
    const std::size_t body = std::strtoul(request.c_str() + length + 18, nullptr, 10);
    char chunk[4096];
    while (request.size() < headEnd + 4 + body) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(n));
    }
    return request;
}

}  // namespace kit
