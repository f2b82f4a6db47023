#pragma once

#include "CRateLimiter.h"
#include "CScoreStore.h"

#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// The scores in one SQLite file, for one service process; the allowance of each address is
// counted in the process.
class CSqliteStore : public CScoreStore {
public:
    explicit CSqliteStore(const COptions& options);
    ~CSqliteStore() override;
    CSqliteStore(const CSqliteStore&) = delete;
    CSqliteStore& operator=(const CSqliteStore&) = delete;

    // Opens or creates the database; on failure error says why.
    bool Open(const std::string& path, std::string& error);

    EAdd Add(const std::string& address, const std::string& name, int score) override;
    bool Entries(std::vector<CEntry>& entries, std::string& error) override;
    std::string Description() const override { return path; }

private:
    bool Exec(const char* sql);
    bool ReadyVersion(std::string& error);
    bool ReadEntries(std::vector<CEntry>& entries, std::string& error);

    CRateLimiter limiter;
    std::string path;
    std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* top = nullptr;
    std::vector<CEntry> cached;
    bool cacheValid = false;
};
