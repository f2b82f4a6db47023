// vornik-scored: the highscore service of the game, on loopback by default.

#include "CScoreService.h"
#include "Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void Usage(std::FILE* to)
{
    std::fprintf(
        to,
        "usage: vornik-scored [--bind ADDRESS] [--port PORT] [--db FILE] [--submits-per-minute N]\n"
        "  --bind ADDRESS          address to listen on (default 127.0.0.1)\n"
        "  --port PORT             port to listen on, 0 for any free one (default 8479)\n"
        "  --db FILE               the score database (default "
        "$XDG_DATA_HOME/vornik/highscore.sqlite,\n"
        "                          else ~/.local/share/vornik/highscore.sqlite)\n"
        "  --submits-per-minute N  entries stored per client address and minute (default 6)\n"
        "Serves the game at /cgi-bin/vornik_score2.pl, the table as a web page at / and as\n"
        "JSON at /table.json.\n");
}

std::string DefaultDatabase()
{
    const std::string folder = UserDataFolder();
    if (folder.empty())
        return {};
    return folder + kPathSeparator + "vornik" + kPathSeparator + "highscore.sqlite";
}

bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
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
        } else {
            std::fprintf(stderr, "vornik-scored: unknown option %s\n", flag);
            Usage(stderr);
            return 2;
        }
    }
    if (settings.database.empty()) {
        settings.database = DefaultDatabase();
        if (settings.database.empty()) {
            std::fprintf(stderr,
                         "vornik-scored: no HOME or XDG_DATA_HOME; name the database with --db\n");
            return 2;
        }
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(settings.database).parent_path(),
                                            ignored);
    }

    // An interrupt or a termination request stops the server cleanly.
    BlockStopRequests();
    CScoreService service(settings);
    std::string error;
    if (!service.Start(error)) {
        std::fprintf(stderr, "vornik-scored: %s\n", error.c_str());
        return 1;
    }
    std::printf("vornik-scored: listening on %s:%d, database %s\n", settings.bind.c_str(),
                service.Port(), settings.database.c_str());
    std::fflush(stdout);

    const bool served = RunUntilStopRequest([&] { return service.Run(); }, [&] { service.Stop(); });
    std::printf("vornik-scored: stopped\n");
    return served ? 0 : 1;
}
