// The moments the start-up finishes its steps, kept for the start-up benchmark's breakdown. A
// mark is a clock read and a line of a list; the game itself never reads them. Any thread.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

namespace StartMarks {

struct CMark {
    const char* step;  // a literal: what ended at this moment
    std::chrono::steady_clock::time_point at;
    std::thread::id thread;
};

// Marks are kept from the first one until Take(); a long run keeps at most a few hundred.
void Mark(const char* step);
std::vector<CMark> Take();

}  // namespace StartMarks
