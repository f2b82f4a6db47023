#include "CPgStore.h"

#include "CSubmission.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The layout this code reads and writes; a later layout raises it and migrates from the older.
// 2 added whether an entry's game was played again from its record.
constexpr int kSchemaVersion = 2;
// Advisory lock keys of the service: one for the layout, one space for the client addresses.
constexpr int kLockSpace = 0x564B;  // "VK"
constexpr int kSchemaLock = 0;
// A connection that failed is tried again no sooner than this, so a database that is down is not
// asked once for every request.
constexpr auto kRetryPause = std::chrono::seconds(1);
// Old allowance rows are deleted after every this many submissions of a process.
constexpr unsigned kPruneEvery = 256;

// Made under the layout's lock, so that services starting together do not race to make it.
const std::string kSchema =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(" +
    std::to_string(kLockSpace) + ", " + std::to_string(kSchemaLock) +
    ");"
    "CREATE TABLE IF NOT EXISTS vornik_schema (version integer NOT NULL);"
    "CREATE TABLE IF NOT EXISTS scores ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " name text NOT NULL,"
    " score integer NOT NULL,"
    " added timestamptz NOT NULL DEFAULT now());"
    // Layout 2; the entries of a layout 1 table were all unverified.
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS verified boolean NOT NULL DEFAULT false;"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (score DESC, id);"
    "CREATE TABLE IF NOT EXISTS submissions (address text NOT NULL, at timestamptz NOT NULL);"
    "CREATE INDEX IF NOT EXISTS submissions_recent ON submissions (address, at);"
    "INSERT INTO vornik_schema (version) SELECT 2 WHERE NOT EXISTS (SELECT FROM vornik_schema);"
    "UPDATE vornik_schema SET version = 2 WHERE version < 2;"
    "COMMIT;"
    "SELECT max(version) FROM vornik_schema";

// One statement that stores the entry only when the address has stored fewer than $2 in the last
// minute; it reports one row changed when it stored.
const char* const kAdd =
    "WITH allowed AS ("
    " INSERT INTO submissions (address, at)"
    " SELECT $1, clock_timestamp()"
    " WHERE (SELECT count(*) FROM submissions"
    "        WHERE address = $1 AND at > clock_timestamp() - interval '1 minute') < $2"
    " RETURNING 1)"
    "INSERT INTO scores (name, score, verified) SELECT $3, $4, $5 FROM allowed";

const char* const kTop =
    "SELECT name, score, verified FROM scores WHERE verified OR NOT $2"
    " ORDER BY score DESC, id LIMIT $1";
const char* const kRank = "SELECT count(*) FROM scores WHERE score >= $1 AND (verified OR NOT $2)";

const char* const kPrune =
    "DELETE FROM submissions WHERE at <= clock_timestamp() - interval '1 minute'";

// The advisory lock of one address: its transaction waits for any other service's submission from
// the same address, so the count and the insert of each are one step.
unsigned AddressKey(const std::string& address)
{
    unsigned hash = 2166136261u;  // FNV-1a
    for (unsigned char c : address)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

struct CResult {
    PGresult* result = nullptr;
    explicit CResult(PGresult* r) : result(r) {}
    ~CResult() { PQclear(result); }
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;
    ExecStatusType Status() const { return PQresultStatus(result); }
    bool Ok() const { return Status() == PGRES_COMMAND_OK || Status() == PGRES_TUPLES_OK; }
};

CResult Run(PGconn* conn, const char* sql, std::initializer_list<std::string> params)
{
    std::vector<const char*> values;
    for (const std::string& p : params)
        values.push_back(p.c_str());
    return CResult(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                nullptr, nullptr, 0));
}

std::string ErrorOf(PGconn* conn)
{
    std::string text = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// Where the connection string points, without its password, or empty when it cannot be read.
std::string Describe(const std::string& conninfo)
{
    char* ignored = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &ignored);
    PQfreemem(ignored);
    if (options == nullptr)
        return {};
    std::string text = "postgresql";
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        const std::string key = o->keyword;
        if (o->val != nullptr && *o->val != '\0' &&
            (key == "host" || key == "hostaddr" || key == "port" || key == "dbname" ||
             key == "user"))
            text += " " + key + "=" + o->val;
    }
    PQconninfoFree(options);
    return text;
}

class CPgStore : public CScoreStore {
public:
    CPgStore(const std::string& conninfo_, const COptions& options_)
        : conninfo(conninfo_), description(Describe(conninfo_)), options(options_)
    {
        for (std::size_t i = 0; i < std::max<std::size_t>(options.connections, 1); ++i)
            idle.push_back(std::make_unique<CSlot>());
    }

    ~CPgStore() override
    {
        for (auto& slot : idle)
            PQfinish(slot->conn);
    }

    bool Open(std::string& error)
    {
        if (description.empty()) {
            // libpq's reason would quote the string, and the string may hold a password.
            error = "the connection string cannot be read";
            return false;
        }
        CSlot& slot = *idle.front();
        if (!Connect(slot, error))
            return false;
        PQsetNoticeProcessor(
            slot.conn, [](void*, const char*) {}, nullptr);
        CResult version(PQexec(slot.conn, kSchema.c_str()));
        if (version.Status() != PGRES_TUPLES_OK) {
            error = "cannot make the tables: " + ErrorOf(slot.conn);
            return false;
        }
        const int found = std::atoi(PQgetvalue(version.result, 0, 0));
        if (found > kSchemaVersion) {
            error = "the database was made by a newer vornik-scored (layout " +
                    std::to_string(found) + ")";
            return false;
        }
        return true;
    }

    EAdd Add(const std::string& address, const std::string& name, int score, bool verified) override
    {
        CLease lease(*this);
        EAdd result = EAdd::kUnavailable;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!Ready(lease.slot))
                return EAdd::kUnavailable;
            bool retry = false;
            result = AddOnce(lease.slot, address, name, score, verified, retry);
            if (!retry)
                break;
        }
        if (result == EAdd::kStored && ++added % kPruneEvery == 0 && lease.slot.conn != nullptr)
            CResult(PQexec(lease.slot.conn, kPrune));
        return result;
    }

    // One try: a rank that cannot be read is only left out of the answer.
    bool Rank(int score, long long& rank, bool verifiedOnly) override
    {
        CLease lease(*this);
        if (!Ready(lease.slot))
            return false;
        CResult count(
            Run(lease.slot.conn, kRank, {std::to_string(score), verifiedOnly ? "true" : "false"}));
        if (count.Status() != PGRES_TUPLES_OK || PQntuples(count.result) != 1) {
            Failure(lease.slot, count);
            return false;
        }
        rank = std::atoll(PQgetvalue(count.result, 0, 0));
        return true;
    }

    bool Entries(std::vector<CEntry>& entries, std::string& error, bool verifiedOnly) override
    {
        CLease lease(*this);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!Ready(lease.slot)) {
                error = "the database cannot be reached";
                return false;
            }
            CResult top(Run(lease.slot.conn, kTop,
                            {std::to_string(kTableEntries), verifiedOnly ? "true" : "false"}));
            if (top.Status() == PGRES_TUPLES_OK) {
                entries.clear();
                for (int row = 0; row < PQntuples(top.result); ++row) {
                    const std::string_view name(
                        PQgetvalue(top.result, row, 0),
                        static_cast<std::size_t>(PQgetlength(top.result, row, 0)));
                    const long long score = std::atoll(PQgetvalue(top.result, row, 1));
                    // Rows written behind the service's back cannot break the layout.
                    const bool verified = PQgetvalue(top.result, row, 2)[0] == 't';
                    if (IsValidName(name) && IsValidScore(score))
                        entries.push_back({std::string(name), static_cast<int>(score), verified});
                }
                return true;
            }
            error = ErrorOf(lease.slot.conn);
            // A connection that broke since its last use is made again once, at once: the
            // database may have restarted in between.
            Failure(lease.slot, top);
            if (lease.slot.conn != nullptr)
                return false;
        }
        return false;
    }

    std::string Description() const override { return description; }

private:
    struct CSlot {
        PGconn* conn = nullptr;
        Clock::time_point failedAt{};
        bool failed = false;
    };

    // One connection of the pool for the lifetime of the lease.
    struct CLease {
        CPgStore& store;
        std::unique_ptr<CSlot> held;
        CSlot& slot;
        explicit CLease(CPgStore& s) : store(s), held(s.Take()), slot(*held) {}
        ~CLease() { store.Give(std::move(held)); }
    };

    std::unique_ptr<CSlot> Take()
    {
        std::unique_lock lock(mutex);
        freed.wait(lock, [this] { return !idle.empty(); });
        std::unique_ptr<CSlot> slot = std::move(idle.back());
        idle.pop_back();
        return slot;
    }

    void Give(std::unique_ptr<CSlot> slot)
    {
        {
            std::lock_guard lock(mutex);
            idle.push_back(std::move(slot));
        }
        freed.notify_one();
    }

    bool Connect(CSlot& slot, std::string& error)
    {
        PQfinish(slot.conn);
        // The string's own settings come last and win over these defaults. A statement that
        // waits longer than its limit ends, so a stuck database cannot hold the workers.
        const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
        const char* values[] = {"3", "vornik-scored", "-c statement_timeout=5000", conninfo.c_str(),
                                nullptr};
        slot.conn = PQconnectdbParams(keys, values, 1);
        slot.failedAt = Clock::now();
        slot.failed = PQstatus(slot.conn) != CONNECTION_OK;
        if (slot.failed)
            error = ErrorOf(slot.conn);
        return !slot.failed;
    }

    // A working connection in slot, made again when it broke, unless it failed very recently.
    bool Ready(CSlot& slot)
    {
        if (slot.conn != nullptr && PQstatus(slot.conn) == CONNECTION_OK)
            return true;
        if (slot.failed && Clock::now() - slot.failedAt < kRetryPause)
            return false;
        std::string ignored;
        if (!Connect(slot, ignored))
            return false;
        PQsetNoticeProcessor(
            slot.conn, [](void*, const char*) {}, nullptr);
        return true;
    }

    EAdd AddOnce(CSlot& slot, const std::string& address, const std::string& name, int score,
                 bool verified, bool& retry)
    {
        PGconn* conn = slot.conn;
        const std::string begin = "BEGIN; SELECT pg_advisory_xact_lock(" +
                                  std::to_string(kLockSpace) + ", " +
                                  std::to_string(static_cast<int>(AddressKey(address))) + ")";
        CResult locked(PQexec(conn, begin.c_str()));
        if (!locked.Ok()) {
            // Nothing was sent that could have stored: safe to try once more on a new connection.
            const EAdd why = Failure(slot, locked);
            retry = slot.conn == nullptr;
            return Abort(slot, why);
        }
        CResult insert(Run(conn, kAdd,
                           {address, std::to_string(options.submitsPerMinute), name,
                            std::to_string(score), verified ? "true" : "false"}));
        if (!insert.Ok())
            return Abort(slot, Failure(slot, insert));
        const bool stored = std::string(PQcmdTuples(insert.result)) == "1";
        CResult commit(PQexec(conn, "COMMIT"));
        // A commit without an answer may or may not have stored: it is not reported as stored.
        if (commit.Status() != PGRES_COMMAND_OK)
            return Failure(slot, commit);
        return stored ? EAdd::kStored : EAdd::kLimited;
    }

    // Why a statement failed: the database cannot be had now (the connection is lost, the server
    // is shutting down or starting, out of resources, the statement ran out of time, or the
    // transaction lost a race), or it refused the statement. A lost connection is dropped, so
    // that the next use makes a new one.
    static EAdd Failure(CSlot& slot, const CResult& failed)
    {
        const char* field = PQresultErrorField(failed.result, PG_DIAG_SQLSTATE);
        const std::string state = field != nullptr ? field : "";
        const bool lost = PQstatus(slot.conn) == CONNECTION_BAD || state.empty() ||
                          state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0;
        if (lost) {
            PQfinish(slot.conn);
            slot.conn = nullptr;
            slot.failed = false;
        }
        const bool busy = state.rfind("53", 0) == 0 || state.rfind("57", 0) == 0 ||
                          state == "40001" || state == "40P01";
        return lost || busy ? EAdd::kUnavailable : EAdd::kFailed;
    }

    static EAdd Abort(CSlot& slot, EAdd result)
    {
        if (slot.conn != nullptr && PQstatus(slot.conn) == CONNECTION_OK)
            CResult(PQexec(slot.conn, "ROLLBACK"));
        return result;
    }

    std::string conninfo;
    std::string description;
    COptions options;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<std::unique_ptr<CSlot>> idle;
    std::atomic<unsigned> added{0};
};

}  // namespace

std::unique_ptr<CScoreStore> OpenPgStore(const std::string& conninfo,
                                         const CScoreStore::COptions& options, std::string& error)
{
    auto store = std::make_unique<CPgStore>(conninfo, options);
    if (!store->Open(error))
        return nullptr;
    return store;
}
