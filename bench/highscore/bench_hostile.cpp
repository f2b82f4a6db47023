// The memory of vornik-scored under hostile clients, each input as large as the one that once
// took it to gigabytes: the resident size before, and its peak after each input. Every input is
// bounded in bytes and in time; run it by hand, it is not a test.

#include "ScoredKit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/cgi-bin/vornik_score2.pl";

// VmRSS or VmHWM of the process, in KiB.
long Memory(pid_t pid, const char* field)
{
    const std::string status = kit::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find(field);
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(field) + 1);
}

void Report(const kit::CScored& scored, const char* what, std::size_t sent)
{
    std::printf("%-44s %8.1f MiB sent   resident %6.1f MiB   peak %6.1f MiB   table %s\n", what,
                sent / 1048576.0, Memory(scored.Pid(), "VmRSS:") / 1024.0,
                Memory(scored.Pid(), "VmHWM:") / 1024.0,
                kit::Get(scored.Port(), kPath, "127.0.0.2").status == 200 ? "served"
                                                                          : "NOT SERVED");
}

}  // namespace

int main()
{
    const std::string dir = kit::TempDir();
    kit::CScored scored;
    if (dir.empty() || !scored.Start(dir)) {
        std::fprintf(stderr, "bench_hostile: vornik-scored did not start\n");
        return 1;
    }
    const int port = scored.Port();
    const std::string get = "GET " + kPath + " HTTP/1.1\r\nHost: x\r\n";
    Report(scored, "at start", 0);

    Report(scored, "100 MB of X-Pad header lines",
           kit::Pour(port, get, "X-Pad: a\r\n", 100'000'000).sent);
    Report(scored, "200 MiB of headers", kit::Pour(port, get, "X-Pad: a\r\n", 200u << 20).sent);
    Report(scored, "a 1 GiB request line", kit::Pour(port, "GET /", "a", 1u << 30).sent);
    const std::string bodied = get + "Content-Length: 104857600\r\n\r\n";
    std::size_t sent = 0;
    for (int i = 0; i < 4; ++i)
        sent += kit::Pour(port, bodied, "x", 100u << 20).sent;
    Report(scored, "four 100 MiB bodies after a 413, in turn", sent);
    std::vector<std::thread> eight;
    std::atomic<std::size_t> together{0};
    for (int i = 0; i < 8; ++i)
        eight.emplace_back([&] { together += kit::Pour(port, bodied, "x", 100u << 20).sent; });
    for (auto& t : eight)
        t.join();
    Report(scored, "eight 100 MiB bodies after a 413, at once", together);

    // Forty clients that send one header line every two seconds, and another that reads the
    // table meanwhile, one fresh connection per read.
    {
        std::vector<int> slow;
        for (int i = 0; i < 40; ++i) {
            const std::string from = "127.0.1." + std::to_string(10 + i);
            slow.push_back(kit::Connect(port, from.c_str()));
            kit::SendAll(slow.back(), get);
        }
        double worstMs = 0;
        int reads = 0;
        for (const auto until = kit::Clock::now() + 6s; kit::Clock::now() < until; ++reads) {
            if (reads % 40 == 0)
                for (int fd : slow)
                    kit::SendAll(fd, "X-Slow: a\r\n");
            const auto asked = kit::Clock::now();
            kit::Get(port, kPath, "127.0.0.2");
            worstMs = std::max(
                worstMs,
                std::chrono::duration<double, std::milli>(kit::Clock::now() - asked).count());
            std::this_thread::sleep_for(50ms);
        }
        for (int fd : slow)
            close(fd);
        std::printf(
            "40 slow clients, a line every 2 s: %d reads from another client, the slowest "
            "%.1f ms\n",
            reads, worstMs);
    }

    // Every connection the service takes, each holding what costs it the most: a whole request
    // line, which the service keeps, and a head it never finishes. From as many addresses as the
    // per-address bound needs.
    const struct {
        const char* what;
        std::string head;
    } holds[] = {
        {"1100 connections, each 24 KiB into a head", get + "X-Pad: " + std::string(24 << 10, 'a')},
        {"1100 connections, 16 KiB request line + 12 KiB",
         "GET /" + std::string(16 << 10, 'a') +
             " HTTP/1.1\r\nX-Pad: " + std::string(12 << 10, 'a')},
    };
    for (const auto& hold : holds) {
        std::vector<int> held;
        for (int i = 0; i < 1100; ++i) {
            const std::string from =
                "127.0." + std::to_string(2 + i / 16) + "." + std::to_string(1 + i % 16);
            const int fd = kit::Connect(port, from.c_str());
            if (fd < 0)
                break;
            kit::SendAll(fd, hold.head);
            held.push_back(fd);
        }
        std::this_thread::sleep_for(500ms);
        Report(scored, hold.what, held.size() * hold.head.size());
        for (int fd : held)
            close(fd);
        std::this_thread::sleep_for(500ms);
    }
    scored.Stop();
    std::filesystem::remove_all(dir);
    return 0;
}
