// Scores that could not reach the highscore service, kept in a small file beside the settings
// until the table is fetched again. They go out oldest first. An entry leaves the file before it
// is sent and comes back only when the service plainly did not take it, so a score is never sent
// twice, not even after a crash in the middle of a send.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class CUnsentScores {
public:
    struct CEntry {
        std::string name;
        int score = 0;
        bool operator==(const CEntry&) const = default;
    };

    // Replaces the file at path by text, atomically; false with problem in words when it cannot.
    using Writer =
        std::function<bool(const std::string& path, const std::string& text, std::string& problem)>;

    // A bad day without a service should not grow the file for ever; when it is full, the lowest
    // score gives way, since the best ones are what the table is for.
    static constexpr std::size_t kMaxEntries = 16;
    // What is read of the file at most: the most its entries can take, and some room for lines
    // that are not entries.
    static constexpr std::size_t kReadMax = 4096;

    // path empty: nothing is read or written. The writer replaces the file through a temporary
    // file, flushed to the disk, and a rename unless the caller gives its own.
    explicit CUnsentScores(std::string path, Writer writer = {});

    // Reads the file again; what is missing or not an entry is left out.
    void Load();

    // Keeps a score that was not sent. False when the file could not be written: the score is
    // kept in memory all the same, and problem says why.
    bool Add(const std::string& name, int score);
    // Takes the oldest entry out, the file written without it, before it is sent.
    std::optional<CEntry> TakeOldest();
    // Puts an entry taken out back in front, when its send failed without a doubt.
    bool PutBack(const CEntry& entry);

    const std::deque<CEntry>& Entries() const { return entries; }
    bool Empty() const { return entries.empty(); }
    const std::string& Problem() const { return problem; }

    // The text form: one "SCORE NAME" line per entry, oldest first.
    static std::string Format(const std::deque<CEntry>& entries);
    // The entries of a text; lines that are not entries are skipped, and of more than
    // kMaxEntries the best are kept, as Add keeps them.
    static std::deque<CEntry> Parse(const std::string& text);
    // A name the service takes and a score above 0.
    static bool ValidEntry(const CEntry& entry);

private:
    bool Save();
    static void Bound(std::deque<CEntry>& entries);

    std::string path;
    Writer writer;
    std::deque<CEntry> entries;
    std::string problem;
};
