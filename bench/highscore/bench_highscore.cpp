// Load figures for vornik-scored on loopback: table reads and submissions per second over
// keep-alive connections, with SQLite and with one, two and four services on one PostgreSQL
// database (when its server binaries are there), and the latency of another client's table reads
// while one address floods the service with submissions. Every phase is bounded in requests and
// in time.

#include "CheckValue.h"
#include "PgKit.h"
#include "ScoredKit.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/cgi-bin/vornik_score2.pl";

// The index alone fixes the request: i = 12 gives name b12, score 13 and the check value for score
// 13 and name length 3. Sending an index twice repeats the same submission.
std::string Submission(int i)
{
    const std::string name = "b" + std::to_string(i % 1000000);
    const int score = 1 + i;
    return kPath + "?name=" + name + "&score=" + std::to_string(score) +
           "&cs=" + std::to_string(CheckValue(score, static_cast<int>(name.size())));
}

struct CFigures {
    int requests = 0;
    int failed = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;

    // Sorts the latencies in place, so their order of arrival is lost.
    void Print(const char* what)
    {
        std::sort(latenciesMs.begin(), latenciesMs.end());
        // Rounds the rank down: with 200 latencies, 0.99 * 199 = 197.01 picks element 197. The
        // empty case is split off because size() - 1 is unsigned and would wrap.
        auto at = [&](double q) {
            return latenciesMs.empty()
                       ? 0.0
                       : latenciesMs[static_cast<std::size_t>(q * (latenciesMs.size() - 1))];
        };
        std::printf(
            "%-34s %7d requests %5d failed %7.2f s %9.0f req/s  p50 %6.2f ms  p99 %6.2f ms  max "
            "%6.2f ms\n",
            what, requests, failed, seconds, requests / seconds, at(0.5), at(0.99),
            latenciesMs.empty() ? 0.0 : latenciesMs.back());
    }
};

// `threads` keep-alive clients, spread over the services' ports, send targets(i) until `total`
// requests or `limit` time have passed. With `players`, as from a proxy, each request names a
// player's address of its own in X-Forwarded-For.
template <class Target>
CFigures Load(const std::vector<int>& ports, int threads, int total, std::chrono::seconds limit,
              Target target, bool players = false)
{
    CFigures figures;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::mutex mutex;
    const auto start = kit::Clock::now();
    const auto deadline = start + limit;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", ports[t % ports.size()]);
            client.set_keep_alive(true);
            client.set_read_timeout(5, 0);
            std::vector<double> mine;
            for (int i; (i = next++) < total && kit::Clock::now() < deadline;) {
                const auto sent = kit::Clock::now();
                httplib::Headers headers;
                if (players)
                    headers.emplace("X-Forwarded-For", "10." + std::to_string(i >> 16 & 255) + "." +
                                                           std::to_string(i >> 8 & 255) + "." +
                                                           std::to_string(i & 255));
                const auto result = client.Get(target(i).c_str(), headers);
                mine.push_back(
                    std::chrono::duration<double, std::milli>(kit::Clock::now() - sent).count());
                if (!result || result->status != 200)
                    ++failed;
            }
            std::lock_guard lock(mutex);
            figures.latenciesMs.insert(figures.latenciesMs.end(), mine.begin(), mine.end());
        });
    }
    for (auto& w : workers)
        w.join();
    figures.seconds = std::chrono::duration<double>(kit::Clock::now() - start).count();
    figures.requests = static_cast<int>(figures.latenciesMs.size());
    figures.failed = failed;
    return figures;
}

// Submissions and reads on `processes` services that share `database`.
void Measure(const std::string& dir, const std::string& database, int processes,
             const std::string& what)
{
    std::vector<std::unique_ptr<kit::CScored>> services;
    std::vector<int> ports;
    for (int i = 0; i < processes; ++i) {
        const std::string own = dir + "/service" + std::to_string(i);
        std::filesystem::create_directories(own);
        services.push_back(std::make_unique<kit::CScored>());
        if (!services.back()->Start(own, {"--db", database, "--trust-proxy", "127.0.0.1"})) {
            std::fprintf(stderr, "bench_highscore: vornik-scored did not start\n");
            return;
        }
        ports.push_back(services.back()->Port());
    }
    for (int i = 0; i < 6; ++i)
        kit::Get(ports[0], Submission(i));
    Load(
        ports, 8, 20'000, 5s, [](int i) { return Submission(i); }, true)
        .Print(("submissions, 8 clients, " + what).c_str());
    Load(ports, 8, 200'000, 5s, [](int) {
        return kPath;
    }).Print(("table reads, 8 clients, " + what).c_str());
    if (processes == 1)
        Load(ports, 1, 50'000, 5s, [](int) {
            return kPath;
        }).Print(("table reads, 1 client, " + what).c_str());
}

}  // namespace

int main()
{
    const std::string dir = kit::TempDir();
    if (dir.empty())
        return 1;

    // SQLite serves one process: its allowance and its cached table are the process's own.
    Measure(dir + "/sqlite", dir + "/sqlite/scores.sqlite", 1, "SQLite");
    kit::CPostgres postgres;
    std::string problem;
    if (postgres.Start(problem)) {
        for (int processes : {1, 2, 4})
            Measure(dir + "/pg" + std::to_string(processes), postgres.NewDatabase(), processes,
                    "PostgreSQL, " + std::to_string(processes) + " service" +
                        (processes > 1 ? "s" : ""));
    } else {
        std::printf("PostgreSQL not measured: %s\n", problem.c_str());
    }

    // One address floods 1 000 submissions within at most 10 s, on fresh connections; another
    // reads the table as the game does, one fresh connection per read.
    kit::CScored scored;
    const std::string floodDir = dir + "/flood";
    std::filesystem::create_directory(floodDir);
    if (!scored.Start(floodDir))
        return 1;
    std::atomic<int> sent{0};
    const auto deadline = kit::Clock::now() + 10s;
    const auto start = kit::Clock::now();
    std::vector<std::thread> flooders;
    for (int t = 0; t < 8; ++t) {
        flooders.emplace_back([&] {
            for (int i; (i = sent++) < 1000 && kit::Clock::now() < deadline;)
                kit::Get(scored.Port(), Submission(i));
        });
    }
    CFigures reads;
    while (sent < 1000 && reads.requests < 100'000 && kit::Clock::now() < deadline) {
        const auto asked = kit::Clock::now();
        reads.failed += kit::Get(scored.Port(), kPath, "127.0.0.2").status != 200;
        reads.latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(kit::Clock::now() - asked).count());
        ++reads.requests;
    }
    for (auto& f : flooders)
        f.join();
    reads.seconds = std::chrono::duration<double>(kit::Clock::now() - start).count();
    const std::size_t stored = kit::StoredRows(scored.Database()).size();
    reads.Print("reads from 127.0.0.2 during flood");
    std::printf("flood: %d submissions from 127.0.0.1 in %.2f s, %zu stored\n",
                std::min(sent.load(), 1000), reads.seconds, stored);
    scored.Stop();
    std::filesystem::remove_all(dir);
    return 0;
}
