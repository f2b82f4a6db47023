#pragma once

// A child program for the tests, started without a shell: an argument vector, its standard
// streams in files, a few variables added to its environment. It is waited for with a limit,
// asked to stop the way its platform asks a program to stop, or killed. One source per platform
// (ProcessPosix.cpp, ProcessWin32.cpp); CMake chooses.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// Where the standard streams of a child go. An empty name is the null device; err equal to out
// sends both into one file. Output files are emptied first unless append is set.
struct CStreams {
    std::string in;
    std::string out;
    std::string err;
    bool append = false;
};

using CEnvironment = std::vector<std::pair<std::string, std::string>>;

class CProcess {
public:
    CProcess() = default;
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;
    // A child still running when its holder goes is killed.
    ~CProcess();

    // args[0] is the program's path; false when it cannot be started.
    bool Start(const std::vector<std::string>& args, const CStreams& streams,
               const CEnvironment& environment = {});

    // True once the child has ended, waiting at most `limit` for it.
    bool Wait(std::chrono::milliseconds limit);
    bool Ended() { return Wait(std::chrono::milliseconds(0)); }

    // The platform's request to end: SIGTERM; on Windows the program's stop event (see
    // StopEventName), or where it has none, the console's break event to its process group.
    void Stop();
    // What a terminal's Ctrl-C sends: SIGINT; on Windows the same as Stop, one process cannot
    // send another its Ctrl-C alone.
    void Interrupt();
    // Stop, then kill if it has not ended within `limit`.
    void StopWithin(std::chrono::milliseconds limit);
    void Kill();

    // The exit status, 128 + the signal for one that a signal ended (137 for a killed child on
    // Windows too); -1 while it runs or when none was started.
    int Status() const { return status; }
    int Id() const;
    // Why the last Start failed.
    const std::string& Error() const { return error; }

private:
    // The process id; on Windows also the process's handle.
    long long id = -1;
    void* handle = nullptr;
    int status = -1;
    std::string error;
};

// This process's id, to name its scratch files.
int CurrentProcessId();
// Whether this process runs as root, whose children some programs refuse to sandbox; never on
// Windows.
bool IsSuperuser();

// The arguments of a command line written as words separated by spaces (no quoting), as the
// tests write the commands they run.
inline std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

}  // namespace kit
