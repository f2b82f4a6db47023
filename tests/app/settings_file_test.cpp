#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "CSettingsFile.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("vornik-settings-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        path = (dir / "vornik" / "settings").string();
    }
    void TearDown() override
    {
        umask(savedMask);
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    void Write(const std::string& text, const std::string& where = {})
    {
        const fs::path file = where.empty() ? path : where;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read(const std::string& where = {})
    {
        std::ifstream in(where.empty() ? path : where, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned Mode(const fs::path& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    }
    size_t FilesInFolder() const
    {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}));
    }

    // Saves s as the game does, through a file that was loaded first, and waits for the disk.
    void LoadAndSave(const CSettings& s)
    {
        CSettingsFile file(path);
        file.Load();
        file.Save(s);
        file.Flush();
    }

    fs::path dir;
    std::string path;
    const mode_t savedMask = umask(022);
};

CSettings Some(const std::string& name, int volume, bool mute)
{
    CSettings s;
    s.name = name;
    s.volume = volume;
    s.mute = mute;
    return s;
}

}  // namespace

TEST_F(SettingsFile, SavedSettingsComeBackAndTheFolderIsMade)
{
    LoadAndSave(Some("Ada~{}", 30, true));
    EXPECT_EQ(Read(), "name=Ada~{}\nvolume=30\nmute=1\n");
    CSettings back = CSettingsFile(path).Load();
    EXPECT_EQ(back.name, "Ada~{}");
    EXPECT_EQ(back.volume, 30);
    EXPECT_TRUE(back.mute);
    // No temporary file is left beside it.
    EXPECT_EQ(FilesInFolder(), 1u);
    // The folders it made are the user's alone, whatever the umask lets other files be.
    EXPECT_EQ(Mode(dir / "vornik"), 0700u);
    EXPECT_EQ(Mode(dir), 0700u);
}

TEST_F(SettingsFile, UnreadableOrGarbledFilesGiveTheDefaults)
{
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        int volume;
        bool mute;
    };
    const std::string good = "name=Bo\nvolume=20\nmute=1\n";
    const Case cases[] = {
        {"empty", "", "", 100, false},
        {"binary", std::string("\x00\xff\x13=\x80\n\x01", 7), "", 100, false},
        {"no equals", "hello\n", "", 100, false},
        {"volume too high", "volume=110\n", "", 100, false},
        {"volume negative", "volume=-10\n", "", 100, false},
        {"volume not a number", "volume=1e2\n", "", 100, false},
        {"name too long", "name=ABCDEFGHI\n", "", 100, false},
        {"name with a space", "name=a b\n", "", 100, false},
        {"name not ASCII", "name=\xc3\xa9t\xc3\xa9\n", "", 100, false},
        {"bad field keeps the good ones", "name=Bo\nvolume=x\nmute=1\n", "Bo", 100, true},
        {"unknown key ignored", "colour=red\nvolume=70\n", "", 70, false},
        {"carriage returns", "name=Bo\r\nvolume=20\r\nmute=0\r\n", "Bo", 20, false},
        // Long files: their valid lines count, wherever the long line stands.
        {"a 5 KB line after valid ones", good + std::string(5000, 'x') + "\n", "Bo", 20, true},
        {"a 5 KB key before valid ones", std::string(5000, '\x01') + "=1\n" + good, "Bo", 20, true},
        {"valid lines, then more than is read",
         good + std::string(2 * CSettingsFile::kReadMax, 'y') + "\nvolume=50\n", "Bo", 20, true},
        {"the first line longer than is read", std::string(CSettingsFile::kReadMax + 10, 'z'), "",
         100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        CSettings s = CSettingsFile(path).Load();
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.mute, c.mute);
    }
}

TEST_F(SettingsFile, AFileLongerThanSettingsKeepsItsValuesAcrossASave)
{
    Write("name=Keep\nvolume=40\nmute=1\n" + std::string(5000, '#') + "\n");
    CSettingsFile file(path);
    CSettings s = file.Load();
    s.StepVolume(1);
    file.Save(s);
    file.Flush();
    EXPECT_EQ(Read(), "name=Keep\nvolume=50\nmute=1\n");
}

TEST_F(SettingsFile, ProblemsAreDescribedInWords)
{
    struct Case {
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"name=Bo\nvolume=20\nmute=0\n", ""},
        {"name=Bo\nvolume=200\n", "the volume on line 2 is not 0 to 100"},
        {"", "the file is empty"},
        {"x\n", "line 1 is not key=value"},
        {std::string("a\x1b[2J\x00\\b=1\n", 10),
         "line 1 has the unknown key \"a\\x1b[2J\\x00\\x5cb\""},
        {std::string(40, 'k') + "=1\n",
         "line 1 has the unknown key \"" + std::string(32, 'k') + "...\""},
        {"\xff\xfe\n", "line 1 is not key=value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CSettings::Escaped(c.text));
        std::string problem;
        CSettings::Parse(c.text, problem);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(SettingsFile, MissingFileGivesTheDefaults)
{
    CSettings s = CSettingsFile(path).Load();
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.volume, 100);
    EXPECT_FALSE(s.mute);
}

// What is at the path but cannot be read as settings is left as it is for the whole session, and
// that is said once, in words, with the path's unprintable bytes escaped.
TEST_F(SettingsFile, WhatCannotBeReadIsNeverOverwritten)
{
    struct Case {
        const char* what;
        std::string said;
        bool needsNonRoot;
        std::function<void(const std::string&)> make;
        std::function<void(const std::string&)> check;
    };
    const std::vector<Case> cases = {
        {"a folder", "is a folder", false,
         [](const std::string& p) { fs::create_directories(fs::path(p) / "inside"); },
         [](const std::string& p) { EXPECT_TRUE(fs::is_directory(fs::path(p) / "inside")); }},
        {"a FIFO", "is a FIFO", false,
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         [](const std::string& p) { EXPECT_TRUE(fs::is_fifo(p)); }},
        {"a link that loops", "too many levels of symbolic links", false,
         [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); },
         [](const std::string& p) { EXPECT_TRUE(fs::is_symlink(p)); }},
        {"a file in place of its folder", "not a directory", false,
         [](const std::string& p) {
             fs::remove(fs::path(p).parent_path());
             std::ofstream(fs::path(p).parent_path()) << "x";
         },
         [](const std::string& p) { EXPECT_TRUE(fs::is_regular_file(fs::path(p).parent_path())); }},
        {"a file without read permission", "permission denied", true,
         [](const std::string& p) {
             std::ofstream(p) << "name=Mine\nvolume=10\n";
             fs::permissions(p, fs::perms::none);
         },
         [](const std::string& p) {
             fs::permissions(p, fs::perms::owner_read);
             std::ifstream in(p);
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                       "name=Mine\nvolume=10\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && geteuid() == 0) {
            std::printf("skipped \"%s\": root reads any file\n", c.what);
            continue;
        }
        const std::string where = (dir / c.what / "v\x07rnik" / "settings").string();
        fs::create_directories(fs::path(where).parent_path());
        c.make(where);
        testing::internal::CaptureStderr();
        // A FIFO with no writer: a blocking open would wait here for ever, so the test opens the
        // other end itself once it has waited long enough.
        auto loading = std::async(std::launch::async, [&] {
            CSettingsFile file(where);
            CSettings s = file.Load();
            for (int k = 0; k < 3; ++k) {
                s.StepVolume(-1);
                file.Save(s);
                file.Flush();
            }
            return s;
        });
        if (loading.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the start waits on what is at the path";
            close(open(where.c_str(), O_WRONLY | O_NONBLOCK));
        }
        const CSettings s = loading.get();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.name, "");
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("v\\x07rnik"), std::string::npos) << said;
        EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
        EXPECT_NE(said.find("not saved"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        c.check(where);
        EXPECT_EQ(
            std::distance(fs::directory_iterator(fs::path(where).parent_path().parent_path()), {}),
            1)
            << "no file was made beside it";
    }
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAndIsSaidOnce)
{
    Write("name=Old\n");
    CSettingsFile file(path);
    CSettings s = file.Load();
    // After the start a folder takes the file's place: every save fails, no temporary file stays.
    fs::remove(path);
    fs::create_directories(fs::path(path) / "x");
    testing::internal::CaptureStderr();
    for (int k = 0; k < 4; ++k) {
        s.StepVolume(-1);
        file.Save(s);
        file.Flush();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(fs::path(path) / "x"));
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_NE(said.find("is a folder"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(SettingsFile, TheFileGetsThePermissionsTheUserChose)
{
    struct Case {
        const char* what;
        mode_t mask;
        unsigned existing;  // 0: no file before
        unsigned expected;
    };
    const Case cases[] = {
        {"new, umask 077", 077, 0, 0600},
        {"new, umask 022", 022, 0, 0644},
        {"new, umask 002", 002, 0, 0664},
        {"existing 0640 keeps its mode", 022, 0640, 0640},
        {"existing 0600 under umask 002", 002, 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        if (c.existing) {
            Write("volume=50\n");
            ASSERT_EQ(chmod(path.c_str(), c.existing), 0);
        }
        umask(c.mask);
        LoadAndSave(Some("Mo", 20, false));
        umask(022);
        EXPECT_EQ(Mode(path), c.expected);
        EXPECT_EQ(Mode(dir / "vornik"), c.existing ? 0755u : 0700u);
    }
}

TEST_F(SettingsFile, ALinkIsWrittenThroughToItsTarget)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
        std::string target;
        bool targetExists;
    };
    const std::string real = (dir / "dotfiles" / "vornik-settings").string();
    const Case cases[] = {
        {"absolute", {{path, real}}, real, true},
        {"relative", {{path, "../dotfiles/vornik-settings"}}, real, true},
        {"through two links",
         {{path, (dir / "vornik" / "middle").string()},
          {(dir / "vornik" / "middle").string(), real}},
         real,
         true},
        {"to a file not made yet", {{path, "../dotfiles/vornik-settings"}}, real, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir / "vornik");
        fs::create_directories(dir / "dotfiles");
        if (c.targetExists)
            Write("name=Old\n", c.target);
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, link);
        LoadAndSave(Some("New", 60, false));
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(Read(c.target), "name=New\nvolume=60\nmute=0\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dotfiles"), {}), 1);
    }
}

// A save hands its state to the writer thread and returns: a slow disk holds up no caller, the
// saves made meanwhile are merged, and the latest one is what reaches the file.
TEST(SettingsWriter, ASaveNeverWaitsForTheDiskAndTheLatestStateWins)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::vector<std::string> writes;
    const std::string path = (fs::temp_directory_path() / "vornik-writer-none").string();
    fs::remove(path);
    auto slow = [&](const std::string&, const std::string& text, std::string&) {
        std::unique_lock lock(mutex);
        writes.push_back(text);
        cv.wait(lock, [&] { return released; });
        return true;
    };
    CSettingsFile file(path, slow);
    CSettings s = file.Load();
    auto saving = std::async(std::launch::async, [&] {
        for (int k = 0; k < 200; ++k) {
            s.volume = k % 101;
            file.Save(s);
        }
    });
    const bool returned = saving.wait_for(10s) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    cv.notify_all();
    saving.get();
    EXPECT_TRUE(returned) << "a save waited for the disk";
    file.Flush();
    ASSERT_GE(writes.size(), 1u);
    EXPECT_LE(writes.size(), 2u) << "the saves made while one was written are merged";
    EXPECT_EQ(writes.back(), s.Format());
}

TEST_F(SettingsFile, TheLastSaveIsOnTheDiskWhenTheFileIsClosed)
{
    {
        CSettingsFile file(path);
        CSettings s = file.Load();
        for (int k = 0; k < 5; ++k) {
            s.StepVolume(-1);
            file.Save(s);
        }
    }
    EXPECT_EQ(Read(), "name=\nvolume=50\nmute=0\n");
    EXPECT_EQ(FilesInFolder(), 1u);
}

// The music's and the effects' volumes and the board's look: read when valid, written only
// when they differ from the defaults.
