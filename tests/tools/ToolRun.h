// A scratch folder per test and the tool run in it as a user runs it: arguments in, exit status
// and the text it wrote out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Process.h"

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
              ("vornik-tool-test-" + std::to_string(kit::CurrentProcessId()) + "-" +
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

    // Runs the tool with `args` (words separated by spaces) and the variables of `environment`
    // added to its own, `input` on its standard input; one that has not ended after `limit` is
    // killed.
    CToolResult RunTool(const kit::CEnvironment& environment, const std::string& args,
                        const std::string& input = "",
                        std::chrono::seconds limit = std::chrono::seconds(600))
    {
        return RunTool(environment, kit::Words(args), input, limit);
    }

    // The same with the arguments one by one, each passed as it is.
    CToolResult RunTool(const kit::CEnvironment& environment, std::vector<std::string> words,
                        const std::string& input = "",
                        std::chrono::seconds limit = std::chrono::seconds(600))
    {
        const std::filesystem::path in = Write("stdin", input), out = dir / "stdout",
                                    err = dir / "stderr";
        words.insert(words.begin(), VORNIK_PATCH_TOOL);
        kit::CProcess tool;
        CToolResult result;
        if (!tool.Start(words, {in.string(), out.string(), err.string()}, environment)) {
            ADD_FAILURE() << tool.Error();
            return result;
        }
        if (!tool.Wait(limit))
            tool.Kill();
        result.status = tool.Status();
        result.out = Slurp(out);
        result.err = Slurp(err);
        return result;
    }

    std::filesystem::path dir;
};

}  // namespace test
