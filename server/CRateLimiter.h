#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// At most `limit` events per address in any sliding window of `window`. Safe to use from several
// threads; memory stays bounded by dropping addresses that have been quiet for a whole window.
class CRateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxAddresses = 65536;

    CRateLimiter(std::size_t limit, Clock::duration window) : limit(limit), window(window) {}

    // Counts an event for address and tells whether it is within the limit.
    bool Allow(const std::string& address, Clock::time_point now = Clock::now());

private:
    void DropQuiet(Clock::time_point now);

    std::size_t limit;
    Clock::duration window;
    std::mutex mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> recent;
};
