#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Os.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder of its own under the system's temporary folder, removed afterwards; the
// tests run in parallel processes, so its name is random.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::random_device random;
        do
            path = fs::temp_directory_path() /
                   ("vornik-platform-" + std::to_string(random()) + "-" + std::to_string(random()));
        while (!fs::create_directory(path));
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const
    {
        return path.string() + kPathSeparator + name;
    }
};

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value)
    {
        if (saved.end() == std::find_if(saved.begin(), saved.end(),
                                        [&](const auto& s) { return s.first == name; })) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST(ReplaceFile, TakesThePlaceOfTheOldContentsAndLeavesNothingBeside)
{
    struct Case {
        const char* before;  // nullptr: no file yet
        const char* text;
    };
    for (const Case& c :
         {Case{nullptr, "name=Ann\n"}, Case{"name=Ann\nvolume=50\n", "name=Bo\n"},
          Case{"long old contents that are longer than the new\n", "x"}, Case{"old", ""}}) {
        TempFolder dir;
        const std::string file = dir / "settings";
        if (c.before)
            std::ofstream(file, std::ios::binary) << c.before;
        std::string what;
        ASSERT_TRUE(ReplaceFileContents(file, c.text, what)) << what;
        EXPECT_EQ(Read(file), c.text);
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path))
            ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary file was left beside " << file;
    }
}

TEST(ReplaceFile, AFailureSaysWhyAndLeavesTheOldFile)
{
    TempFolder dir;
    const std::string file = dir / "settings";
    std::ofstream(file, std::ios::binary) << "name=Ann\n";
    std::string what;
    // The target's folder does not exist: nothing can be written beside it.
    EXPECT_FALSE(ReplaceFileContents(dir / "missing" + kPathSeparator + "settings", "x", what));
    EXPECT_FALSE(what.empty());
    // The target is a folder: the rename cannot take its place.
    fs::create_directory(dir / "folder");
    what.clear();
    EXPECT_FALSE(ReplaceFileContents(dir / "folder", "x", what));
    EXPECT_FALSE(what.empty());
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(Read(file), "name=Ann\n");
}

TEST(ReplaceFile, OnlyACommitTakesTheOldFilesPlace)
{
    // How the new file's writing ends: committed, abandoned, or left to the destructor.
    enum End {
        COMMIT,
        ABANDON,
        DESTROY
    };
    struct Case {
        End end;
        const char* after;
    };
    for (const Case& c : {Case{COMMIT, "new"}, Case{ABANDON, "old"}, Case{DESTROY, "old"}}) {
        TempFolder dir;
        const std::string file = dir / "take";
        std::ofstream(file, std::ios::binary) << "old";
        {
            CFileReplacement replacement(file);
            ASSERT_TRUE(replacement.Open());
            ASSERT_TRUE(replacement.Write("new"));
            EXPECT_EQ(Read(file), "old") << "the target changed before the commit";
            if (c.end == COMMIT)
                EXPECT_TRUE(replacement.Commit());
            else if (c.end == ABANDON)
                replacement.Abandon();
        }
        EXPECT_EQ(Read(file), c.after) << c.end;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path))
            ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary file was left beside " << file << " " << c.end;
    }
}

TEST(MakeParentFolders, MakesEveryFolderAboveTheLastComponent)
{
    TempFolder dir;
    const std::string sep(1, kPathSeparator);
    for (const std::string& relative :
         {std::string("file"), "a" + sep + "file", "a" + sep + "b" + sep + "c" + sep + "file",
          "a" + sep + "b" + sep + "file"}) {
        const std::string path = dir / relative;
        ASSERT_TRUE(MakeParentFolders(path)) << path;
        EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << path;
        EXPECT_FALSE(fs::exists(path)) << "the last component is the file's, not a folder";
    }
    // A file where a folder must be cannot become one.
    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(MakeParentFolders(dir / "plain" + sep + "file"));
}

TEST(UserFolders, FollowThePlatformsConvention)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> environment;
        std::string config, data;
    };
#ifdef _WIN32
    const std::vector<Case> cases = {
        {{{"APPDATA", "C:\\Users\\p\\AppData\\Roaming"},
          {"LOCALAPPDATA", "C:\\Users\\p\\AppData\\Local"}},
         "C:\\Users\\p\\AppData\\Roaming",
         "C:\\Users\\p\\AppData\\Local"},
        {{{"APPDATA", nullptr}, {"LOCALAPPDATA", nullptr}}, "", ""},
    };
#else
    const std::vector<Case> cases = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}},
         "/cfg",
         "/data"},
        // Relative XDG folders are ignored, as the convention says.
        {{{"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "data"}, {"HOME", "/home/p"}},
         "/home/p/.config",
         "/home/p/.local/share"},
        {{{"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}, {"HOME", "/home/p"}},
         "/home/p/.config",
         "/home/p/.local/share"},
        {{{"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}, {"HOME", nullptr}}, "", ""},
    };
#endif
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.Set(name, value);
        EXPECT_EQ(UserConfigFolder(), c.config);
        EXPECT_EQ(UserDataFolder(), c.data);
    }
}

// A help text's name of a file with the variable (or ~) it starts with put in, as a shell or the
// Windows desktop puts it in; "" when that variable is not set.
std::string Expanded(const std::string& name)
{
    std::string variable, rest;
    if (name[0] == '~') {
        variable = "HOME";
        rest = name.substr(1);
    } else if (name[0] == '$') {
        const size_t end = name.find('/');
        variable = name.substr(1, end - 1);
        rest = name.substr(end);
    } else if (name[0] == '%') {
        const size_t end = name.find('%', 1);
        variable = name.substr(1, end - 1);
        rest = name.substr(end + 1);
    } else {
        return name;
    }
    const char* value = std::getenv(variable.c_str());
    return value && *value ? value + rest : "";
}

// The help's first name that the environment gives is the file the program uses; with no folder
// named, none is.
TEST(UserFolders, HelpNamesTheFilesTheProgramsUse)
{
#ifdef _WIN32
    const std::vector<std::vector<std::pair<const char*, const char*>>> environments = {
        {{"APPDATA", "C:\\Users\\p\\AppData\\Roaming"},
         {"LOCALAPPDATA", "C:\\Users\\p\\AppData\\Local"}},
        {{"APPDATA", nullptr}, {"LOCALAPPDATA", nullptr}},
    };
#else
    const std::vector<std::vector<std::pair<const char*, const char*>>> environments = {
        {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"HOME", "/home/p"}},
        {{"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}, {"HOME", "/home/p"}},
        {{"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}, {"HOME", nullptr}},
    };
#endif
    const std::string sep(1, kPathSeparator);
    auto firstGiven = [](const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (const std::string path = Expanded(name); !path.empty())
                return path;
        return std::string();
    };
    auto inFolder = [&](const std::string& folder) {
        return folder.empty() ? folder : folder + sep + "vornik" + sep + "file";
    };
    for (const auto& environment : environments) {
        ScopedEnvironment scoped;
        for (const auto& [name, value] : environment)
            scoped.Set(name, value);
        SCOPED_TRACE(UserDataFolder());
        EXPECT_EQ(firstGiven(UserConfigFileNames("vornik/file")), inFolder(UserConfigFolder()));
        EXPECT_EQ(firstGiven(UserDataFileNames("vornik/file")), inFolder(UserDataFolder()));
    }
}

}  // namespace
