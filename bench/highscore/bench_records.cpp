// A flood of large game records against vornik-scored, and what it does to another client's
// table reads: records of the largest kind a client can send, each of which costs the service
// its CPU limit to refuse, sent as fast as 16 connections can, while one reader times its reads.
// Bounded in time; run it by hand, it is not a test.

#include "CGmRecord.h"
#include "CheckValue.h"
#include "ScoredKit.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A record at the event cap of frames and updates only: well formed, large on the wire, slow to
// play, never a game that ends.
std::vector<uint8_t> CostlyRecord()
{
    CGmRecordWriter writer;
    writer.Begin(record::BuiltinRulesHash(), 1, CGmBeatSchedule::State());
    CGmGame game;
    std::string why;
    CGmRecordParser::Parse(writer.Finish(1, 0), game, why);
    std::vector<uint8_t> body(game.body.begin(), game.body.begin() + game.eventsAt);
    // Frames a random step on (the deltas do not compress), each with its update.
    uint64_t x = 88172645463325252u;
    while (body.size() + 16 < record::kMaxEventBytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        uint64_t delta = 2 * ((x >> 30) + 1);  // zigzag: a step forward
        body.push_back(1);
        for (; delta >= 0x80; delta >>= 7)
            body.push_back(static_cast<uint8_t>(delta | 0x80));
        body.push_back(static_cast<uint8_t>(delta));
        body.push_back(2);
    }
    body.insert(body.end(), {9, 2, 0});

    uLongf packed = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> out(record::kHeaderBytes + packed);
    compress2(out.data() + record::kHeaderBytes, &packed, body.data(),
              static_cast<uLong>(body.size()), 9);
    out.resize(record::kHeaderBytes + packed);
    const uint64_t fields[] = {
        record::kMagic, record::kVersion, 0, record::BuiltinRulesHash(), body.size(), packed};
    const int widths[] = {4, 2, 2, 8, 4, 4};
    std::size_t at = 0;
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < widths[f]; ++k)
            out[at++] = static_cast<uint8_t>(fields[f] >> (8 * k));
    return out;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main()
{
    const std::string dir = kit::TempDir();
    kit::CScored scored;
    if (dir.empty() || !scored.Start(dir)) {
        std::printf("the service did not start\n");
        return 1;
    }
    const std::vector<uint8_t> costly = CostlyRecord();
    const std::string query = "name=flood&score=5&cs=" + std::to_string(CheckValue(5, 5));
    const std::string request = "POST /record?" + query +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Length: " +
                                std::to_string(costly.size()) + "\r\n\r\n" +
                                std::string(costly.begin(), costly.end());
    std::printf("records of %zu bytes\n", costly.size());

    auto reads = [&](std::chrono::seconds how) {
        std::vector<double> ms;
        const auto until = kit::Clock::now() + how;
        while (kit::Clock::now() < until) {
            const auto start = kit::Clock::now();
            const kit::CReply reply = kit::Get(scored.Port(), "/table.json");
            ms.push_back(
                std::chrono::duration<double, std::milli>(kit::Clock::now() - start).count());
            if (reply.status != 200)
                ms.back() = 1e9;
            std::this_thread::sleep_for(20ms);
        }
        return ms;
    };
    const std::vector<double> quiet = reads(3s);

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::thread> flood;
    for (int c = 0; c < 16; ++c)
        flood.emplace_back([&, c] {
            const std::string from = "127.0.1." + std::to_string(c + 1);
            while (!stop) {
                const kit::CReply reply = kit::Raw(scored.Port(), request, from.c_str());
                std::lock_guard lock(mutex);
                ++statuses[reply.status];
            }
        });
    const std::vector<double> flooded = reads(10s);
    stop = true;
    for (std::thread& t : flood)
        t.join();

    std::printf("table reads, quiet:   median %.1f ms, 99%% %.1f ms, max %.1f ms (%zu reads)\n",
                Percentile(quiet, 0.5), Percentile(quiet, 0.99), Percentile(quiet, 1.0),
                quiet.size());
    std::printf("table reads, flooded: median %.1f ms, 99%% %.1f ms, max %.1f ms (%zu reads)\n",
                Percentile(flooded, 0.5), Percentile(flooded, 0.99), Percentile(flooded, 1.0),
                flooded.size());
    for (const auto& [status, count] : statuses)
        std::printf("record answers %d: %d\n", status, count);
    scored.Stop();
    std::filesystem::remove_all(dir);
    return 0;
}
