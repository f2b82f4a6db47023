/*
 * Keeps the times of each address's admitted events, oldest first, and admits another while fewer
 * than the limit are younger than the window.
 */
#include "CRateLimiter.h"

bool CRateLimiter::Allow(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(mutex);
    auto found = recent.find(address);
    if (found == recent.end()) {
        if (recent.size() >= kMaxAddresses)
            DropQuiet(now);
        // Still full after the sweep: a new address is refused, while known ones carry on.
        if (recent.size() >= kMaxAddresses)
            return false;
        found = recent.emplace(address, std::deque<Clock::time_point>()).first;
    }
    auto& times = found->second;
    while (!times.empty() && now - times.front() >= window)
        times.pop_front();
    if (times.size() >= limit)
        return false;
    // Refused events are not recorded, so retrying does not prolong the wait.
    times.push_back(now);
    return true;
}

void CRateLimiter::DropQuiet(Clock::time_point now)
{
    for (auto it = recent.begin(); it != recent.end();) {
        if (it->second.empty() || now - it->second.back() >= window)
            it = recent.erase(it);
        else
            ++it;
    }
}
