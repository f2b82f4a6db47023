// A scratch folder per test and the tool run in it as a shell runs it: arguments in, exit status
// and the text it wrote out.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test {

struct CToolResult {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class CToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("vornik-tool-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path Write(const std::string& name, const std::string& contents)
    {
        std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Runs `prefix` (variables for the command, or empty), the tool and `args` (a shell word list,
    // already quoted where needed) with `input` on its standard input.
    CToolResult RunTool(const std::string& prefix, const std::string& args,
                        const std::string& input = "")
    {
        const std::filesystem::path in = Write("stdin", input), out = dir / "stdout",
                                    err = dir / "stderr";
        const std::string command = prefix + VORNIK_PATCH_TOOL + " " + args + " <" + in.string() +
                                    " >" + out.string() + " 2>" + err.string();
        const int raw = std::system(command.c_str());
        CToolResult result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        result.out = Slurp(out);
        result.err = Slurp(err);
        return result;
    }

    std::filesystem::path dir;
};

}  // namespace test
