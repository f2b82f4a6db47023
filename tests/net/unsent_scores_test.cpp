// The scores kept while the service cannot take them: what the file holds, how many, in which
// order, and that one taken out to be sent is never there to be sent a second time.
#include "CUnsentScores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using CEntry = CUnsentScores::CEntry;

class UnsentScores : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("vornik_unsent_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        path = (folder / "vornik" / "unsent-scores").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string FileText() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::string& text) const
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path folder;
    std::string path;
};

TEST_F(UnsentScores, KeepsScoresAcrossRunsOldestFirst)
{
    {
        CUnsentScores store(path);
        EXPECT_TRUE(store.Empty());
        EXPECT_TRUE(store.Add("Zo<&%\"'#", 496));
        EXPECT_TRUE(store.Add("anna", 12));
    }
    EXPECT_EQ(FileText(), "496 Zo<&%\"'#\n12 anna\n");
    CUnsentScores again(path);
    EXPECT_EQ(again.Entries(), (std::deque<CEntry>{{"Zo<&%\"'#", 496}, {"anna", 12}}));
    // The folder holds the file and nothing half-written beside it.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(fs::path(path).parent_path()))
        names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"unsent-scores"});
}

TEST_F(UnsentScores, AScoreTakenToBeSentIsGoneFromTheFileBeforeItIsSent)
{
    CUnsentScores store(path);
    store.Add("first", 10);
    store.Add("second", 20);
    const std::optional<CEntry> taken = store.TakeOldest();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (CEntry{"first", 10}));
    // A game that stops here, in the middle of the send, never sends it again.
    EXPECT_EQ(CUnsentScores(path).Entries(), (std::deque<CEntry>{{"second", 20}}));

    // A send that plainly failed puts it back where it was, in front.
    EXPECT_TRUE(store.PutBack(*taken));
    EXPECT_EQ(CUnsentScores(path).Entries(), (std::deque<CEntry>{{"first", 10}, {"second", 20}}));

    // Taken one after another, each comes out once.
    std::vector<CEntry> sent;
    while (std::optional<CEntry> next = store.TakeOldest())
        sent.push_back(*next);
    EXPECT_EQ(sent, (std::vector<CEntry>{{"first", 10}, {"second", 20}}));
    EXPECT_TRUE(CUnsentScores(path).Empty());
    EXPECT_FALSE(store.TakeOldest());
}

TEST_F(UnsentScores, WhenFullTheLowestScoreGivesWay)
{
    CUnsentScores store(path);
    for (size_t k = 0; k < CUnsentScores::kMaxEntries; ++k)
        store.Add("p" + std::to_string(k), 100 + static_cast<int>(k));
    store.Add("low", 5);  // lower than every kept one: it is the one that goes
    store.Add("best", 900);  // p0 (100), now the lowest, goes
    store.Add("tie", 101);  // as low as p1: of the two the newer goes
    const std::deque<CEntry> kept = CUnsentScores(path).Entries();
    ASSERT_EQ(kept.size(), CUnsentScores::kMaxEntries);
    EXPECT_EQ(kept.front(), (CEntry{"p1", 101}));
    EXPECT_EQ(kept.back(), (CEntry{"best", 900}));
    for (const CEntry& entry : kept)
        EXPECT_TRUE(entry.name != "low" && entry.name != "p0" && entry.name != "tie") << entry.name;
}

// Each line of a file and whether it is an entry; a line that is not one is left out and the
// rest still count.
TEST(UnsentScoresText, ReadsOnlyWellFormedEntries)
{
    struct Case {
        const char* line;
        bool entry;
    };
    const Case cases[] = {
        {"496 anna", true},
        {"2147483647 ~!az09{}", true},
        {"7 name\r", true},  // written on another system
        {"0 anna", false},
        {"-3 anna", false},
        {"007 anna", false},
        {"2147483648 anna", false},
        {"12345678901 anna", false},
        {"12x anna", false},
        {"12  anna", false},
        {"12 anna bob", false},
        {"12 ", false},
        {"12", false},
        {"anna 12", false},
        {"12 ninechars", false},
        {"12 caf\xc3\xa9", false},
        {"12 tab\tname", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("5 before\n") + c.line + "\n6 after\n";
        const std::deque<CEntry> entries = CUnsentScores::Parse(text);
        EXPECT_EQ(entries.size(), c.entry ? 3u : 2u) << '"' << c.line << '"';
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries.front(), (CEntry{"before", 5}));
        EXPECT_EQ(entries.back(), (CEntry{"after", 6}));
    }
}

TEST(UnsentScoresText, FormatsWhatItParses)
{
    const std::deque<CEntry> entries = {{"a", 1}, {"Zo<&%\"'#", 2147483647}, {"~", 40}};
    EXPECT_EQ(CUnsentScores::Parse(CUnsentScores::Format(entries)), entries);
}

TEST_F(UnsentScores, AnOverfullFileKeepsItsBestEntries)
{
    std::string text;
    for (int k = 1; k <= 40; ++k)
        text += std::to_string(k) + " p" + std::to_string(k) + "\n";
    WriteFile(text);
    const std::deque<CEntry> kept = CUnsentScores(path).Entries();
    ASSERT_EQ(kept.size(), CUnsentScores::kMaxEntries);
    EXPECT_EQ(kept.front(), (CEntry{"p25", 25}));
    EXPECT_EQ(kept.back(), (CEntry{"p40", 40}));
}

TEST_F(UnsentScores, WhatIsNotAFileOfScoresGivesAnEmptyStore)
{
    // Nothing at the path, a folder there, a file far larger than any store.
    EXPECT_TRUE(CUnsentScores(path).Empty());
    fs::create_directories(path);
    EXPECT_TRUE(CUnsentScores(path).Empty());
    fs::remove(path);
    WriteFile(std::string(1 << 20, 'x') + "\n5 late\n");
    EXPECT_TRUE(CUnsentScores(path).Empty());
    // A named pipe at the path is not read: opening one would wait for a writer for ever. (Windows
    // has no named pipes among its files.)
#ifndef _WIN32
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(CUnsentScores(path).Empty());
#endif
}

TEST_F(UnsentScores, AFailedWriteKeepsTheScoreInMemoryAndSaysWhy)
{
    std::vector<std::string> written;
    bool fail = true;
    CUnsentScores store(path, [&](const std::string&, const std::string& text, std::string& why) {
        written.push_back(text);
        if (fail)
            why = "disk full";
        return !fail;
    });
    EXPECT_FALSE(store.Add("anna", 50));
    EXPECT_EQ(store.Problem(), "disk full");
    EXPECT_EQ(store.Entries(), (std::deque<CEntry>{{"anna", 50}}));
    fail = false;
    EXPECT_TRUE(store.Add("bob", 60));
    EXPECT_EQ(store.Problem(), "");
    // The next write carries everything kept so far, the earlier score too.
    EXPECT_EQ(written, (std::vector<std::string>{"50 anna\n", "50 anna\n60 bob\n"}));
}

TEST_F(UnsentScores, RefusesWhatTheServiceWouldRefuse)
{
    CUnsentScores store(path);
    EXPECT_FALSE(store.Add("", 10));
    EXPECT_FALSE(store.Add("anna", 0));
    EXPECT_FALSE(store.Add("nine chars", 10));
    EXPECT_FALSE(store.PutBack({"anna", -1}));
    EXPECT_TRUE(store.Empty());
    EXPECT_FALSE(fs::exists(path));
}

TEST(UnsentScoresNoPath, KeepsScoresInMemoryOnly)
{
    CUnsentScores store("");
    EXPECT_TRUE(store.Add("anna", 3));
    EXPECT_EQ(store.TakeOldest(), (CEntry{"anna", 3}));
}

}  // namespace
