#include "StartMarks.h"

#include <mutex>

namespace StartMarks {
namespace {

// F9 and every window made again mark their steps too; the list is bounded all the same.
constexpr size_t kMaxMarks = 512;

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<CMark>& Marks()
{
    static std::vector<CMark> marks;
    return marks;
}

}  // namespace

void Mark(const char* step)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(Lock());
    if (Marks().size() < kMaxMarks)
        Marks().push_back({step, now, std::this_thread::get_id()});
}

std::vector<CMark> Take()
{
    std::lock_guard<std::mutex> hold(Lock());
    std::vector<CMark> taken;
    taken.swap(Marks());
    return taken;
}

}  // namespace StartMarks
