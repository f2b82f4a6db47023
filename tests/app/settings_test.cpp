#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CSettings.h"

namespace fs = std::filesystem;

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
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read()
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    std::string path;
};

}  // namespace

TEST_F(SettingsFile, SavedSettingsComeBackAndTheFolderIsMade)
{
    CSettings s;
    s.name = "Ada~{}";
    s.volume = 30;
    s.mute = true;
    ASSERT_TRUE(s.Save(path));
    EXPECT_EQ(Read(), "name=Ada~{}\nvolume=30\nmute=1\n");
    CSettings back = CSettings::Load(path);
    EXPECT_EQ(back.name, "Ada~{}");
    EXPECT_EQ(back.volume, 30);
    EXPECT_TRUE(back.mute);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 1);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        CSettings s = CSettings::Load(path);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.mute, c.mute);
    }
}

TEST_F(SettingsFile, ProblemsAreDescribed)
{
    std::string problem;
    CSettings::Parse("name=Bo\nvolume=20\nmute=0\n", problem);
    EXPECT_EQ(problem, "");
    CSettings::Parse("name=Bo\nvolume=200\n", problem);
    EXPECT_EQ(problem, "the volume on line 2 is not 0 to 100");
    CSettings::Parse("", problem);
    EXPECT_EQ(problem, "the file is empty");
}

TEST_F(SettingsFile, MissingFileGivesTheDefaults)
{
    CSettings s = CSettings::Load(path);
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.volume, 100);
    EXPECT_FALSE(s.mute);
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFile)
{
    Write("name=Old\n");
    CSettings s;
    s.name = "New";
    // A folder where the file should be: the rename fails, the temporary file is removed.
    std::string blocked = (dir / "vornik" / "blocked").string();
    fs::create_directories(fs::path(blocked) / "x");
    EXPECT_FALSE(s.Save(blocked));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 2);
    // A file where the folder should be.
    EXPECT_FALSE(s.Save(path + "/settings"));
    EXPECT_EQ(Read(), "name=Old\n");
}

TEST(Settings, VolumeStepsInTenthsWithinItsRange)
{
    CSettings s;
    EXPECT_DOUBLE_EQ(s.Gain(), 1.0);
    s.StepVolume(1);
    EXPECT_EQ(s.volume, 100);
    s.StepVolume(-3);
    EXPECT_EQ(s.volume, 70);
    EXPECT_DOUBLE_EQ(s.Gain(), 0.7);
    s.mute = true;
    EXPECT_DOUBLE_EQ(s.Gain(), 0.0);
    s.StepVolume(-20);
    EXPECT_EQ(s.volume, 0);
}

#ifdef _WIN32
TEST(Settings, ThePathIsInTheRoamingAppData)
{
    const std::string saved = std::getenv("APPDATA") ? std::getenv("APPDATA") : "";
    _putenv_s("APPDATA", "C:\\Users\\p\\AppData\\Roaming");
    EXPECT_EQ(CSettings::DefaultPath(), "C:\\Users\\p\\AppData\\Roaming\\vornik\\settings");
    _putenv_s("APPDATA", "");
    EXPECT_EQ(CSettings::DefaultPath(), "");
    _putenv_s("APPDATA", saved.c_str());
}
#else
TEST(Settings, ThePathFollowsTheUsualPlace)
{
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(CSettings::DefaultPath(), "/cfg/vornik/settings");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the convention says
    EXPECT_EQ(CSettings::DefaultPath(), "/home/p/.config/vornik/settings");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(CSettings::DefaultPath(), "/home/p/.config/vornik/settings");
    unsetenv("HOME");
    EXPECT_EQ(CSettings::DefaultPath(), "");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
}
#endif
