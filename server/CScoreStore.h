#pragma once

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The scores on disk. Every entry Add accepted is on disk before Add returns, so it survives a
// crash of the process. Safe to use from several threads.
class CScoreStore {
public:
    // The game shows the table below its heading, one row per entry after an empty first row,
    // and "Very good!" below the last row: twelve entries are what its window holds.
    static constexpr int kTableEntries = 12;

    CScoreStore() = default;
    ~CScoreStore();
    CScoreStore(const CScoreStore&) = delete;
    CScoreStore& operator=(const CScoreStore&) = delete;

    // Opens or creates the database; on failure error says why.
    bool Open(const std::string& path, std::string& error);
    bool Add(const std::string& name, int score);

    struct CEntry {
        std::string name;
        int score = 0;
        bool operator==(const CEntry&) const = default;
    };

    // The best entries first. False, with error saying why, when the database could not be read
    // (busy, failing); nothing of a failed read is kept, so the next call reads again.
    bool Entries(std::vector<CEntry>& entries, std::string& error);
    // The entries as the game reads them, name and score on alternating lines (see the .cpp).
    static std::string TableText(const std::vector<CEntry>& entries);

private:
    bool Exec(const char* sql);
    bool ReadEntries(std::vector<CEntry>& entries, std::string& error);

    std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* top = nullptr;
    std::vector<CEntry> cached;
    bool cacheValid = false;
};
