#pragma once

#include "CRateLimiter.h"
#include "CScoreStore.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// The highscore service: GET /cgi-bin/vornik_score2.pl answers the table, and with a valid
// submission in its query stores the entry first. GET / shows the table as a web page, GET
// /table.json gives it to other programs.
class CScoreService {
public:
    static constexpr const char* kPath = "/cgi-bin/vornik_score2.pl";
    static constexpr const char* kJsonPath = "/table.json";
    static constexpr std::size_t kMaxRequestBytes = 8 * 1024;

    struct CSettings {
        std::string bind = "127.0.0.1";
        int port = 8479;  // 0 picks a free port
        std::string database;
        std::size_t submitsPerMinute = 6;
    };

    explicit CScoreService(const CSettings& settings);
    ~CScoreService();

    // Opens the database and binds the socket; on failure error says why.
    bool Start(std::string& error);
    int Port() const { return port; }
    // Serves until Stop; returns false when the listener failed.
    bool Run();
    void Stop();

private:
    void Answer(const httplib::Request& request, httplib::Response& response);
    // The table's entries, or false with a 503 answer already set in response.
    bool ReadTable(std::vector<CScoreStore::CEntry>& entries, httplib::Response& response);
    void Log(const httplib::Request& request, const httplib::Response& response);

    CSettings settings;
    int port = 0;
    int listenSocket = -1;
    CScoreStore store;
    CRateLimiter limiter;
    std::unique_ptr<httplib::Server> server;
    std::mutex logMutex;
};
