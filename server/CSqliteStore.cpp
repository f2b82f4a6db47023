#include "CSqliteStore.h"

#include "CSubmission.h"

#include <sqlite3.h>

#include <ctime>
#include <string_view>

namespace {

// The layout this code reads and writes; a later layout raises it and migrates from the older.
// 2 added whether an entry's game was played again from its record.
constexpr int kSchemaVersion = 2;

}  // namespace

CSqliteStore::CSqliteStore(const COptions& options)
    : limiter(options.submitsPerMinute, std::chrono::minutes(1))
{
}

CSqliteStore::~CSqliteStore()
{
    sqlite3_finalize(insert);
    sqlite3_finalize(top);
    sqlite3_finalize(topVerified);
    sqlite3_finalize(rankOf);
    sqlite3_close(db);
}

bool CSqliteStore::Exec(const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CSqliteStore::Open(const std::string& path_, std::string& error)
{
    std::lock_guard lock(mutex);
    path = path_;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    // WAL with a sync on every commit: an acknowledged entry is in the log file on disk.
    const bool ready =
        Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL") && ReadyVersion(error) &&
        Exec(
            "CREATE TABLE IF NOT EXISTS scores ("
            " id INTEGER PRIMARY KEY,"
            " name TEXT NOT NULL,"
            " score INTEGER NOT NULL,"
            " added INTEGER NOT NULL,"
            " verified INTEGER NOT NULL DEFAULT 0)") &&
        // A table of layout 1 gains the column; its entries were all unverified.
        (HasVerifiedColumn() ||
         Exec("ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0")) &&
        Exec("CREATE INDEX IF NOT EXISTS scores_rank ON scores (score DESC, id)") &&
        sqlite3_prepare_v2(
            db, "INSERT INTO scores (name, score, added, verified) VALUES (?1, ?2, ?3, ?4)", -1,
            &insert, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db, "SELECT name, score, verified FROM scores ORDER BY score DESC, id LIMIT ?1", -1,
            &top, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT name, score, verified FROM scores WHERE verified <> 0"
                           " ORDER BY score DESC, id LIMIT ?1",
                           -1, &topVerified, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db, "SELECT count(*) FROM scores WHERE score >= ?1 AND (verified <> 0 OR ?2 = 0)", -1,
            &rankOf, nullptr) == SQLITE_OK;
    if (!ready) {
        if (error.empty())
            error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

bool CSqliteStore::ReadyVersion(std::string& error)
{
    sqlite3_stmt* read = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    if (version < 0)
        return false;
    if (version > kSchemaVersion) {
        error = "the database was made by a newer vornik-scored (layout " +
                std::to_string(version) + ")";
        return false;
    }
    // 0: made before the layout had a number; it is layout 1, which Open brings up to date.
    return version == kSchemaVersion ||
           Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
}

bool CSqliteStore::HasVerifiedColumn()
{
    sqlite3_stmt* columns = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(scores)", -1, &columns, nullptr) == SQLITE_OK)
        while (!found && sqlite3_step(columns) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 1));
            found = name != nullptr && std::string_view(name) == "verified";
        }
    sqlite3_finalize(columns);
    return found;
}

CScoreStore::EAdd CSqliteStore::Add(const std::string& address, const std::string& name, int score,
                                    bool verified)
{
    // Only valid entries reach here: a refused one costs the service nothing to keep.
    if (!limiter.Allow(address))
        return EAdd::kLimited;
    std::lock_guard lock(mutex);
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, score);
    sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
    sqlite3_bind_int(insert, 4, verified ? 1 : 0);
    const bool stored = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    cacheValid[0] = cacheValid[1] = false;
    return stored ? EAdd::kStored : EAdd::kFailed;
}

bool CSqliteStore::Entries(std::vector<CEntry>& entries, std::string& error, bool verifiedOnly)
{
    std::lock_guard lock(mutex);
    const int k = verifiedOnly ? 1 : 0;
    if (!cacheValid[k]) {
        std::vector<CEntry> read;
        if (!ReadEntries(verifiedOnly ? topVerified : top, read, error))
            return false;
        cached[k] = std::move(read);
        cacheValid[k] = true;
    }
    entries = cached[k];
    return true;
}

bool CSqliteStore::Rank(int score, long long& rank, bool verifiedOnly)
{
    std::lock_guard lock(mutex);
    sqlite3_reset(rankOf);
    sqlite3_bind_int(rankOf, 1, score);
    sqlite3_bind_int(rankOf, 2, verifiedOnly ? 1 : 0);
    const bool read = sqlite3_step(rankOf) == SQLITE_ROW;
    if (read)
        rank = sqlite3_column_int64(rankOf, 0);
    sqlite3_reset(rankOf);
    return read;
}

bool CSqliteStore::ReadEntries(sqlite3_stmt* query, std::vector<CEntry>& entries,
                               std::string& error)
{
    sqlite3_reset(query);
    sqlite3_bind_int(query, 1, kTableEntries);
    int step;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        const std::string_view nameText(name != nullptr ? name : "",
                                        static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
        const long long score = sqlite3_column_int64(query, 1);
        // Rows written behind the service's back cannot break the two-lines-per-entry layout.
        if (!IsValidName(nameText) || !IsValidScore(score))
            continue;
        entries.push_back(
            {std::string(nameText), static_cast<int>(score), sqlite3_column_int(query, 2) != 0});
    }
    // A busy or failing database ends the steps early: what was read is not the table.
    if (step != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        entries.clear();
    }
    sqlite3_reset(query);
    return step == SQLITE_DONE;
}
