// The two stores behind one interface, given the same submissions: the same answers, the same
// tables, the same allowance.

#include "CScoreStore.h"
#include "PgKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EAdd = CScoreStore::EAdd;

struct CAdd {
    std::string address;
    std::string name;
    int score;
    EAdd expected;
    bool verified = false;
};

struct CCase {
    const char* what;
    std::vector<CAdd> adds;
    std::vector<CScoreStore::CEntry> table;
    const char* sqlBehindItsBack = nullptr;  // run on the database after the adds
};

std::vector<CCase> Cases()
{
    const std::string a = "192.0.2.1";
    std::vector<CCase> cases = {
        {"ties keep the order they arrived in",
         {{a, "alice", 300, EAdd::kStored},
          {a, "bob", 500, EAdd::kStored},
          {a, "carol", 100, EAdd::kStored},
          {a, "dave", 300, EAdd::kStored}},
         {{"bob", 500}, {"alice", 300}, {"dave", 300}, {"carol", 100}}},
        {"names are kept byte for byte",
         {{a, "O'Neil", 99'999'999, EAdd::kStored},
          {a, "a\"b", 7, EAdd::kStored},
          {a, "%41", 7, EAdd::kStored},
          {a, "';--", 5, EAdd::kStored},
          {a, "<b>&amp", 3, EAdd::kStored},
          {a, "\\", 1, EAdd::kStored}},
         {{"O'Neil", 99'999'999}, {"a\"b", 7}, {"%41", 7}, {"';--", 5}, {"<b>&amp", 3}, {"\\", 1}}},
        {"six a minute from one address, the others their own",
         {{a, "a1", 1, EAdd::kStored},
          {a, "a2", 2, EAdd::kStored},
          {a, "a3", 3, EAdd::kStored},
          {a, "a4", 4, EAdd::kStored},
          {a, "a5", 5, EAdd::kStored},
          {a, "a6", 6, EAdd::kStored},
          {a, "a7", 7, EAdd::kLimited},
          {"2001:db8::1", "b1", 8, EAdd::kStored}},
         {{"b1", 8}, {"a6", 6}, {"a5", 5}, {"a4", 4}, {"a3", 3}, {"a2", 2}, {"a1", 1}}},
        {"verified entries say so among the others",
         {{a, "played", 300, EAdd::kStored, true},
          {a, "curl", 999, EAdd::kStored},
          {a, "also", 100, EAdd::kStored, true}},
         {{"curl", 999}, {"played", 300, true}, {"also", 100, true}}},
        {"rows written behind its back that would break the layout are not shown",
         {{a, "kept", 10, EAdd::kStored}},
         {{"kept", 10}},
         "INSERT INTO scores (name, score, added) VALUES ('two\nlines', 50, 0), ('', 40, 0), "
         "('neg', -5, 0)"},
    };
    CCase best{"the table holds the best twelve", {}, {}};
    for (int i = 1; i <= 25; ++i)
        best.adds.push_back(
            {"198.51.100." + std::to_string(i), "p" + std::to_string(i), i * 10, EAdd::kStored});
    for (int i = 25; i > 13; --i)
        best.table.push_back({"p" + std::to_string(i), i * 10});
    cases.push_back(best);
    return cases;
}

// One kind of store, made new for each case.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    static void TearDownTestSuite() { postgres.reset(); }

    void SetUp() override
    {
        // One server for the suite, started by its first case that needs it.
        if (GetParam() == "postgresql" && postgres == nullptr && postgresProblem.empty()) {
            auto server = std::make_unique<kit::CPostgres>();
            if (server->Start(postgresProblem))
                postgres = std::move(server);
        }
        if (GetParam() == "postgresql" && postgres == nullptr)
            GTEST_SKIP() << postgresProblem;
        dir = kit::TempDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // A new database of the store's kind.
    std::string NewDatabase()
    {
        if (GetParam() == "sqlite")
            return dir + "/scores" + std::to_string(++files) + ".sqlite";
        return postgres->NewDatabase();
    }

    bool ExecSql(const std::string& database, const std::string& sql)
    {
        if (GetParam() == "sqlite")
            return kit::ExecSql(database, sql);
        std::string pgSql = sql;
        // The columns as each database writes them: seconds there, a time here.
        for (std::size_t at; (at = pgSql.find(", 0)")) != std::string::npos;)
            pgSql.replace(at, 4, ", now())");
        for (std::size_t at; (at = pgSql.find("\n")) != std::string::npos;)
            pgSql.replace(at, 1, "' || chr(10) || '");
        return postgres->Exec(pgSql, database);
    }

    static inline std::unique_ptr<kit::CPostgres> postgres;
    static inline std::string postgresProblem;
    std::string dir;
    int files = 0;
};

TEST_P(StoreTest, SameSubmissionsGiveTheSameTable)
{
    for (const CCase& c : Cases()) {
        const std::string database = NewDatabase();
        ASSERT_FALSE(database.empty()) << c.what;
        std::string error;
        const std::unique_ptr<CScoreStore> store = CScoreStore::Open(database, {}, error);
        ASSERT_NE(store, nullptr) << c.what << ": " << error;
        for (const CAdd& add : c.adds)
            EXPECT_EQ(store->Add(add.address, add.name, add.score, add.verified), add.expected)
                << c.what << ": " << add.name;
        if (c.sqlBehindItsBack != nullptr) {
            ASSERT_TRUE(ExecSql(database, c.sqlBehindItsBack)) << c.what;
        }
        std::vector<CScoreStore::CEntry> entries;
        ASSERT_TRUE(store->Entries(entries, error, false)) << c.what << ": " << error;
        EXPECT_EQ(entries, c.table) << c.what;
        // The verified ones alone: the best twelve of them, which the cases keep within the
        // table above.
        std::vector<CScoreStore::CEntry> verified;
        for (const CScoreStore::CEntry& entry : c.table)
            if (entry.verified)
                verified.push_back(entry);
        ASSERT_TRUE(store->Entries(entries, error, true)) << c.what << ": " << error;
        EXPECT_EQ(entries, verified) << c.what;

        // A store opened again on the same database finds the same table.
        const std::unique_ptr<CScoreStore> again = CScoreStore::Open(database, {}, error);
        ASSERT_NE(again, nullptr) << c.what << ": " << error;
        std::vector<CScoreStore::CEntry> reread;
        ASSERT_TRUE(again->Entries(reread, error, false)) << c.what << ": " << error;
        EXPECT_EQ(reread, c.table) << c.what;
    }
}

// A score's place in the whole table, beyond the twelve entries it shows: how many entries are
// as high or higher.
TEST_P(StoreTest, RankIsThePlaceInTheWholeTable)
{
    std::string error;
    const std::unique_ptr<CScoreStore> store = CScoreStore::Open(NewDatabase(), {}, error);
    ASSERT_NE(store, nullptr) << error;
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(store->Add("198.51.100." + std::to_string(i), "p" + std::to_string(i), i * 10,
                             i % 5 == 0),
                  EAdd::kStored);
    // Only 50, 100, 150, 200 and 250 are verified: a board of verified scores ranks among those.
    const struct {
        int score;
        bool verifiedOnly;
        long long rank;
    } cases[] = {{250, false, 1}, {130, false, 13}, {125, false, 13}, {10, false, 25},
                 {5, false, 25},  {1000, false, 0}, {250, true, 1},   {130, true, 3},
                 {10, true, 5},   {1000, true, 0}};
    for (const auto& c : cases) {
        long long rank = -1;
        ASSERT_TRUE(store->Rank(c.score, rank, c.verifiedOnly)) << c.score;
        EXPECT_EQ(rank, c.rank) << c.score << (c.verifiedOnly ? " verified only" : "");
    }
}

TEST_P(StoreTest, ADatabaseOfANewerLayoutIsNotTouched)
{
    const std::string database = NewDatabase();
    std::string error;
    ASSERT_NE(CScoreStore::Open(database, {}, error), nullptr) << error;
    // Layout 3 is one this service does not know.
    ASSERT_TRUE(ExecSql(database, GetParam() == "sqlite" ? "PRAGMA user_version=3"
                                                         : "UPDATE vornik_schema SET version = 3"));
    EXPECT_EQ(CScoreStore::Open(database, {}, error), nullptr);
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// A database of layout 1, before entries were verified, is brought up to date where it stands:
// its entries are kept, unverified, and verified ones can join them.
TEST_P(StoreTest, ADatabaseOfTheFirstLayoutGainsTheVerifiedMark)
{
    const std::string database = NewDatabase();
    std::string error;
    ASSERT_NE(CScoreStore::Open(database, {}, error), nullptr) << error;
    const bool sqlite = GetParam() == "sqlite";
    ASSERT_TRUE(
        ExecSql(database, sqlite ? "ALTER TABLE scores DROP COLUMN verified;"
                                   "PRAGMA user_version=1;"
                                   "INSERT INTO scores (name, score, added) VALUES ('old', 50, 0)"
                                 : "ALTER TABLE scores DROP COLUMN verified;"
                                   "UPDATE vornik_schema SET version = 1;"
                                   "INSERT INTO scores (name, score) VALUES ('old', 50)"));
    const std::unique_ptr<CScoreStore> store = CScoreStore::Open(database, {}, error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_EQ(store->Add("192.0.2.1", "new", 60, true), EAdd::kStored);
    std::vector<CScoreStore::CEntry> entries;
    ASSERT_TRUE(store->Entries(entries, error, false)) << error;
    EXPECT_EQ(entries, (std::vector<CScoreStore::CEntry>{{"new", 60, true}, {"old", 50, false}}));
    ASSERT_TRUE(store->Entries(entries, error, true)) << error;
    EXPECT_EQ(entries, (std::vector<CScoreStore::CEntry>{{"new", 60, true}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
