// The file that keeps the settings from one run to the next. It is read once, leniently, and
// saved on a thread of its own, so a save never holds up its caller: saves that come faster than
// the disk takes them are merged, and only the latest state is written.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "CSettings.h"

class CSettingsFile {
public:
    // Replaces the file at path by text; false with problem in words when it cannot.
    using Writer =
        std::function<bool(const std::string& path, const std::string& text, std::string& problem)>;

    // The most that is read of a file: its valid lines count even when it is longer.
    static constexpr size_t kReadMax = 64 * 1024;

    // path empty: nothing is read or saved. The writer is the platform's file replacement
    // unless a test gives its own.
    explicit CSettingsFile(std::string path, Writer writer = {});
    CSettingsFile(const CSettingsFile&) = delete;
    CSettingsFile& operator=(const CSettingsFile&) = delete;
    // Writes what is still pending before it returns, so the last change is on the disk.
    ~CSettingsFile();

    // Reads the file: what is missing or not valid keeps its default, said in one line on
    // stderr. Saving is allowed only when the file was read or is missing, so a file that exists
    // but cannot be read is never overwritten; that is said once, here.
    CSettings Load();
    // Returns at once; the writer thread writes this state, or a later one.
    void Save(const CSettings& settings);
    // Waits until every state saved so far has been written (or has failed).
    void Flush();

    const std::string& Path() const { return path; }
    bool Saves() const { return saves; }

private:
    void Run();

    const std::string path;
    const Writer writer;
    bool saves = false;

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> pending;  // the latest state not yet taken by the writer
    bool writing = false;
    bool stopping = false;
    std::string written;  // the text last written, to skip a save that changes nothing
    std::string lastProblem;  // said once, until a save succeeds again
    std::thread thread;
};
