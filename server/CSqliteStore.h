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

    EAdd Add(const std::string& address, const std::string& name, int score,
             bool verified) override;
    bool Entries(std::vector<CEntry>& entries, std::string& error, bool verifiedOnly) override;
    bool Rank(int score, long long& rank, bool verifiedOnly) override;
    std::string Description() const override { return path; }

private:
    bool Exec(const char* sql);
    bool ReadyVersion(std::string& error);
    bool ReadEntries(sqlite3_stmt* query, std::vector<CEntry>& entries, std::string& error);
    bool HasVerifiedColumn();

    CRateLimiter limiter;
    std::string path;
    std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* top = nullptr;
    sqlite3_stmt* topVerified = nullptr;
    sqlite3_stmt* rankOf = nullptr;
    // The two tables as last read, all entries and the verified ones.
    std::vector<CEntry> cached[2];
    bool cacheValid[2] = {false, false};
};
