#pragma once

// A real vornik-scored for one test, with its database and log in a folder of its own. The
// folder goes with the object unless the test failed, so that the service's log can be read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScoredKit.h"

namespace kit {

class CScoredInFolder : public CScored {
public:
    CScoredInFolder() : dir(TempDir()) {}
    CScoredInFolder(const CScoredInFolder&) = delete;
    CScoredInFolder& operator=(const CScoredInFolder&) = delete;
    ~CScoredInFolder()
    {
        Stop();
        if (!dir.empty() && !::testing::Test::HasFailure())
            std::filesystem::remove_all(dir);
    }

    // For ASSERT_TRUE: the service started, or why not, with its log.
    ::testing::AssertionResult StartInFolder(std::vector<std::string> flags = {})
    {
        if (dir.empty())
            return ::testing::AssertionFailure() << "no temporary folder for the service";
        if (!Start(dir, std::move(flags)))
            return ::testing::AssertionFailure() << "the service did not start:\n" << Log();
        return ::testing::AssertionSuccess();
    }

    std::string Log() const { return ReadFile(dir + "/scored.log"); }
    // For a test's own files, kept with the log when it fails.
    const std::string& Folder() const { return dir; }

private:
    std::string dir;
};

}  // namespace kit
