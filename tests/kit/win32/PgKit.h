#pragma once

// The Windows build of the service has no PostgreSQL store: there is no server of the test's own
// to start, and the tests that need one say so as they skip.

#include "ScoredKit.h"

#include <string>

namespace kit {

class CPostgres {
public:
    bool Start(std::string& error)
    {
        error = "the Windows build of vornik-scored has no PostgreSQL store";
        return false;
    }
    bool StartAgain() { return false; }
    bool Stop(const std::string& = "fast") { return false; }
    std::string NewDatabase() { return {}; }
    bool Exec(const std::string&, const std::string& = {}) const { return false; }
};

}  // namespace kit
