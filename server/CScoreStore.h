#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The scores behind the service: SQLite in a file (the default, for one service), or PostgreSQL
// (for several services on one database). Every entry Add reports stored is durably stored before
// Add returns, so it survives a crash of the process. Safe to use from several threads.
class CScoreStore {
public:
    // The game shows the table below its heading, one row per entry after an empty first row,
    // and "Very good!" below the last row: twelve entries are what its window holds.
    static constexpr int kTableEntries = 12;

    struct CEntry {
        std::string name;
        int score = 0;
        bool verified = false;  // its game's record played again to this score
        bool operator==(const CEntry&) const = default;
    };

    struct COptions {
        std::size_t submitsPerMinute = 6;
        std::size_t connections = 4;  // at most this many database connections at once
    };

    enum class EAdd {
        kStored,
        kLimited,  // the address has used up its allowance; nothing stored
        kFailed,  // the database refused the entry
        kUnavailable,  // the database cannot be reached now
    };

    virtual ~CScoreStore() = default;

    // database is a file path (SQLite) or a postgresql:// or postgres:// connection string. Null,
    // with error saying why, when the store cannot be opened.
    static std::unique_ptr<CScoreStore> Open(const std::string& database, const COptions& options,
                                             std::string& error);
    static bool IsConnectionString(const std::string& database);

    // Stores the entry if the submitting address is within its allowance of submissions a minute.
    virtual EAdd Add(const std::string& address, const std::string& name, int score,
                     bool verified) = 0;
    // The best entries first (only the verified ones with verifiedOnly), at most kTableEntries;
    // ties in the order they were stored. False, with error saying why, when the table could not
    // be read (busy, failing, unreachable); nothing of a failed read is kept, so the next call
    // reads again.
    virtual bool Entries(std::vector<CEntry>& entries, std::string& error, bool verifiedOnly) = 0;
    // The place the newest entry of that score holds in the whole table (only the verified
    // entries with verifiedOnly), from 1: the number of entries with a score as high or higher.
    // False when it could not be read.
    virtual bool Rank(int score, long long& rank, bool verifiedOnly) = 0;
    // The database as the log may show it: never a password.
    virtual std::string Description() const = 0;

    // The entries as the game reads them, name and score on alternating lines (see the .cpp).
    static std::string TableText(const std::vector<CEntry>& entries);
};
