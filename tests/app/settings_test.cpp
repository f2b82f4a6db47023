#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "CSettings.h"
#include "CSettingsFile.h"
#include "FileAccess.h"
#include "Os.h"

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
    // A step is 10 and the result is held within 0 to 100: one step up from 100 stays at 100, and
    // three down give 70.
    CSettings s;
    EXPECT_DOUBLE_EQ(s.Gain(), 1.0);
    s.StepVolume(1);
    EXPECT_EQ(s.volume, 100);
    s.StepVolume(-3);
    EXPECT_EQ(s.volume, 70);
    EXPECT_DOUBLE_EQ(s.Gain(), 0.7);
    // Mute brings the gain to 0 but leaves the volume at 70; twenty steps down would then reach
    // -130 and are cut to 0.
    s.mute = true;
    EXPECT_DOUBLE_EQ(s.Gain(), 0.0);
    s.StepVolume(-20);
    EXPECT_EQ(s.volume, 0);
}

TEST(Settings, UnprintableBytesAreEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain ~text", "plain ~text"},
        {std::string("\x00\x1f\x7f\x80\xff", 5), "\\x00\\x1f\\x7f\\x80\\xff"},
        {"back\\slash", "back\\x5cslash"},
        {"\n\t", "\\x0a\\x09"},
    };
    for (const auto& [raw, escaped] : cases)
        EXPECT_EQ(CSettings::Escaped(raw), escaped);
}

// A path in a message reads as the player's desktop writes it: its folder separators stay,
// whatever else is escaped.
TEST(Settings, MessagesNameThePathAsThePlatformWritesIt)
{
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(CSettings::EscapedPath("home" + sep + "p" + sep + "vornik"),
              "home" + sep + "p" + sep + "vornik");
    EXPECT_EQ(CSettings::EscapedPath("home" + sep + "na\nme"), "home" + sep + "na\\x0ame");

    std::random_device random;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vornik_messages_" + std::to_string(random())))
            .string();
    std::filesystem::create_directories(dir + sep + "folder" + sep + "settings");
    std::ofstream(dir + sep + "plain") << "x";
    struct Case {
        const char* what;
        std::string path;
        std::string named;  // what the problem of a save names
    };
    const Case cases[] = {
        {"a folder where the file must be", dir + sep + "folder" + sep + "settings",
         dir + sep + "folder" + sep + "settings is a folder"},
        {"a file where its folder must be", dir + sep + "plain" + sep + "settings",
         dir + sep + "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        CSettingsFile(c.path).Load();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(" " + c.path + " "), std::string::npos) << said;

        std::string problem;
        EXPECT_FALSE(FileAccess::Replace(c.path, "name=x\n", problem));
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    }
    std::filesystem::remove_all(dir);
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
