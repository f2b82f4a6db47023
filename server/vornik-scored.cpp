// vornik-scored: the highscore service of the game, on loopback by default.

#include "CScoreService.h"
#include "Os.h"
#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char kDatabaseFile[] = "vornik/highscore.sqlite";

// The default database is named as this platform's users name its folder.
void Usage(std::FILE* to)
{
    const char* const indent = "                          ";
    std::string database;
    for (const std::string& name : UserDataFileNames(kDatabaseFile))
        database +=
            (database.empty() ? std::string(indent) : ",\n" + std::string(indent) + "else ") + name;
    std::fprintf(
        to,
        "usage: vornik-scored [--bind ADDRESS] [--port PORT] [--db FILE|postgresql://...]\n"
        "                     [--submits-per-minute N] [--trust-proxy ADDRESS[,ADDRESS...]]\n"
        "                     [--connections-per-address N] [--request-seconds N]\n"
        "                     [--workers N] [--queue N] [--verified-only]\n"
        "  --bind ADDRESS          address to listen on (default 127.0.0.1)\n"
        "  --port PORT             port to listen on, 0 for any free one (default 8479)\n"
        "  --db FILE|URL           the score database: an SQLite file, or a PostgreSQL connection\n"
        "                          string postgresql://... that several services share (default:\n"
        "%s)\n"
        "  --submits-per-minute N  entries stored per client address and minute (default 6)\n"
        "  --trust-proxy ADDRESSES the proxies whose X-Forwarded-For names the client (default\n"
        "                          none: the header is ignored)\n"
        "  --connections-per-address N\n"
        "                          open connections one client address may hold (default 16)\n"
        "  --request-seconds N     time a client has to send a whole request (default 10)\n"
        "  --workers N             threads, and database connections, for the table (default 4)\n"
        "  --queue N               requests that may wait for a worker; beyond them the answer\n"
        "                          is 503 (default 256)\n"
        "  --verified-only         every table shows only the scores whose game record played\n"
        "                          again to them\n"
        "Serves the game at /cgi-bin/vornik_score2.pl (its records at /record), the table as a\n"
        "web page at / and as JSON at /table.json.\n",
        database.c_str());
}

std::string DefaultDatabase()
{
    const std::string folder = UserDataFolder();
    if (folder.empty())
        return {};
    std::string path = folder + kPathSeparator + kDatabaseFile;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/',
                 kPathSeparator);
    return path;
}

// Accepts a whole decimal number from low to high, both included. No digits at all leaves end at
// text, and trailing characters, as in 80x, leave *end non-zero. The value is written even when
// the answer is false, so use it only after true.
bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    // strtol sets errno when the number does not fit a long but never clears it, so an old error
    // would otherwise be taken for a new one.
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv)
{
    CScoreService::CSettings settings;
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        if (std::strcmp(flag, "--help") == 0 || std::strcmp(flag, "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(flag, "--verified-only") == 0) {
            settings.verifiedOnly = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vornik-scored: %s needs a value\n", flag);
            Usage(stderr);
            return 2;
        }
        const char* value = argv[++i];
        long number = 0;
        if (std::strcmp(flag, "--bind") == 0) {
            settings.bind = value;
        } else if (std::strcmp(flag, "--port") == 0) {
            if (!ParseNumber(value, 0, 65535, number)) {
                std::fprintf(stderr, "vornik-scored: bad port '%s'\n", value);
                return 2;
            }
            settings.port = static_cast<int>(number);
        } else if (std::strcmp(flag, "--db") == 0) {
            settings.database = value;
        } else if (std::strcmp(flag, "--submits-per-minute") == 0) {
            if (!ParseNumber(value, 1, 1000000, number)) {
                std::fprintf(stderr, "vornik-scored: bad limit '%s'\n", value);
                return 2;
            }
            settings.submitsPerMinute = static_cast<std::size_t>(number);
        } else if (std::strcmp(flag, "--trust-proxy") == 0) {
            const std::string list = value;
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t end = std::min(list.find(',', start), list.size());
                const std::string proxy = list.substr(start, end - start);
                if (platform::CanonicalAddress(proxy).empty()) {
                    std::fprintf(stderr, "vornik-scored: '%s' is no IP address\n", proxy.c_str());
                    return 2;
                }
                settings.trustedProxies.push_back(proxy);
                start = end + 1;
            }
        } else if (std::strcmp(flag, "--connections-per-address") == 0 ||
                   std::strcmp(flag, "--request-seconds") == 0 ||
                   std::strcmp(flag, "--workers") == 0 || std::strcmp(flag, "--queue") == 0) {
            if (!ParseNumber(value, 1, 100000, number)) {
                std::fprintf(stderr, "vornik-scored: bad number '%s' for %s\n", value, flag);
                return 2;
            }
            const auto n = static_cast<std::size_t>(number);
            if (std::strcmp(flag, "--connections-per-address") == 0)
                settings.connectionsPerAddress = n;
            else if (std::strcmp(flag, "--request-seconds") == 0)
                settings.requestSeconds = static_cast<int>(number);
            else if (std::strcmp(flag, "--workers") == 0)
                settings.workers = n;
            else
                settings.queue = n;
        } else {
            std::fprintf(stderr, "vornik-scored: unknown option %s\n", flag);
            Usage(stderr);
            return 2;
        }
    }
    if (settings.database.empty()) {
        settings.database = DefaultDatabase();
        if (settings.database.empty()) {
            std::fprintf(stderr, "vornik-scored: no %s; name the database with --db\n",
                         kUserDataVariables);
            return 2;
        }
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(settings.database).parent_path(),
                                            ignored);
    }

    platform::PrepareStopSignals();
    CScoreService service(settings);
    std::string error;
    if (!service.Start(error)) {
        std::fprintf(stderr, "vornik-scored: %s\n", error.c_str());
        return 1;
    }
    std::printf("vornik-scored: listening on %s:%d, database %s\n", settings.bind.c_str(),
                service.Port(), service.DatabaseDescription().c_str());
    std::fflush(stdout);
    platform::WaitForStop();
    service.Stop();
    std::printf("vornik-scored: stopped\n");
    return 0;
}
