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

// The music's and the effects' volumes and the board's look: read when valid, written only
// when they differ from the defaults.
TEST(Settings, MusicEffectsAndBoardKeys)
{
    struct Case {
        const char* text;
        int music, effects;
        bool colourBlind;
        bool problem;
    };
    const Case cases[] = {
        {"music=40\neffects=0\nboard=colourblind\n", 40, 0, true, false},
        {"board=standard\n", 100, 100, false, false},
        {"music=100\n", 100, 100, false, false},
        {"music=101\n", 100, 100, false, true},
        {"effects=-5\n", 100, 100, false, true},
        {"effects=\n", 100, 100, false, true},
        {"board=blue\n", 100, 100, false, true},
        {"board=Colourblind\n", 100, 100, false, true},
        {"music=30\nboard=x\neffects=20\n", 30, 20, false, true},
    };
    for (const Case& c : cases) {
        std::string problem;
        const CSettings s = CSettings::Parse(std::string("name=Bo\n") + c.text, problem);
        EXPECT_EQ(s.music, c.music) << c.text;
        EXPECT_EQ(s.effects, c.effects) << c.text;
        EXPECT_EQ(s.colourBlind, c.colourBlind) << c.text;
        EXPECT_EQ(!problem.empty(), c.problem) << c.text << problem;
        EXPECT_EQ(s.name, "Bo") << c.text;
    }
    CSettings s;
    EXPECT_EQ(s.Format(), "name=\nvolume=100\nmute=0\n");
    s.music = 40;
    s.effects = 0;
    s.colourBlind = true;
    std::string problem;
    const CSettings back = CSettings::Parse(s.Format(), problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(back.music, 40);
    EXPECT_EQ(back.effects, 0);
    EXPECT_TRUE(back.colourBlind);
    int percent = 95;
    CSettings::Step(percent, 1);
    EXPECT_EQ(percent, 100);
    CSettings::Step(percent, -11);
    EXPECT_EQ(percent, 0);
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
