#include "CSqliteStore.h"

#include "CSubmission.h"

#include <sqlite3.h>

#include <ctime>

namespace {

// The layout this code reads and writes; a later layout raises it and migrates from the older.
constexpr int kSchemaVersion = 1;

}  // namespace

CSqliteStore::CSqliteStore(const COptions& options)
    : limiter(options.submitsPerMinute, std::chrono::minutes(1))
{
}

CSqliteStore::~CSqliteStore()
{
    sqlite3_finalize(insert);
    sqlite3_finalize(top);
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
            " added INTEGER NOT NULL)") &&
        Exec("CREATE INDEX IF NOT EXISTS scores_rank ON scores (score DESC, id)") &&
        sqlite3_prepare_v2(db, "INSERT INTO scores (name, score, added) VALUES (?1, ?2, ?3)", -1,
                           &insert, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name, score FROM scores ORDER BY score DESC, id LIMIT ?1",
                           -1, &top, nullptr) == SQLITE_OK;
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
    // 0: made before the layout had a number; it is the same layout.
    return version == kSchemaVersion ||
           Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
}

CScoreStore::EAdd CSqliteStore::Add(const std::string& address, const std::string& name, int score)
{
    // Only valid entries reach here: a refused one costs the service nothing to keep.
    if (!limiter.Allow(address))
        return EAdd::kLimited;
    std::lock_guard lock(mutex);
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, score);
    sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
    const bool stored = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    cacheValid = false;
    return stored ? EAdd::kStored : EAdd::kFailed;
}

bool CSqliteStore::Entries(std::vector<CEntry>& entries, std::string& error)
{
    std::lock_guard lock(mutex);
    if (!cacheValid) {
        std::vector<CEntry> read;
        if (!ReadEntries(read, error))
            return false;
        cached = std::move(read);
        cacheValid = true;
    }
    entries = cached;
    return true;
}

bool CSqliteStore::ReadEntries(std::vector<CEntry>& entries, std::string& error)
{
    sqlite3_reset(top);
    sqlite3_bind_int(top, 1, kTableEntries);
    int step;
    while ((step = sqlite3_step(top)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(top, 0));
        const std::string_view nameText(name != nullptr ? name : "",
                                        static_cast<std::size_t>(sqlite3_column_bytes(top, 0)));
        const long long score = sqlite3_column_int64(top, 1);
        // Rows written behind the service's back cannot break the two-lines-per-entry layout.
        if (!IsValidName(nameText) || !IsValidScore(score))
            continue;
        entries.push_back({std::string(nameText), static_cast<int>(score)});
    }
    // A busy or failing database ends the steps early: what was read is not the table.
    if (step != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        entries.clear();
    }
    sqlite3_reset(top);
    return step == SQLITE_DONE;
}
