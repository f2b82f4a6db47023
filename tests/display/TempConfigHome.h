// A test environment that points the settings folder's variable (XDG_CONFIG_HOME, APPDATA on
// Windows) at a fresh folder of its own for the whole test
// program (and the programs it starts), so the game's settings never reach the developer's home.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Os.h"

class TempConfigHome : public ::testing::Environment {
public:
    // A new empty folder under the system's temporary one.
    static std::filesystem::path MakeFolder(const std::string& what)
    {
        static int count = 0;
        const auto dir =
            std::filesystem::temp_directory_path() /
            ("vornik_" + what + "_" + std::to_string(getpid()) + "_" + std::to_string(++count));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

    void SetUp() override
    {
        dir = MakeFolder("config");
        setenv(kUserConfigVariable, dir.string().c_str(), 1);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

private:
    std::filesystem::path dir;
};
