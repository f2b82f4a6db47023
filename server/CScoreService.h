#pragma once

#include "CJobQueue.h"
#include "CScoreStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

// The highscore service: GET /cgi-bin/vornik_score2.pl answers the table, and with a valid
// submission in its query stores the entry first. GET / shows the table as a web page, GET
// /table.json gives it to other programs.
//
// Whatever clients send, each connection costs at most kConnectionBytes of the service's memory:
// a request (its head and body together) that does not fit is refused, and so is one that has not
// arrived whole within the request time. Connections are served by a few threads that wait for
// none of them; the database work goes to a fixed number of workers through a bounded queue, and a
// request that finds the queue full is answered 503 at once.
class CScoreService {
public:
    static constexpr const char* kPath = "/cgi-bin/vornik_score2.pl";
    static constexpr const char* kJsonPath = "/table.json";
    // POST, the game's record as the body and the submission's query: stored as verified when
    // the record plays again to the score.
    static constexpr const char* kRecordPath = "/record";
    // The records being received or verified at once hold at most this much memory together; a
    // record beyond it is answered 503 before it is read.
    static constexpr std::size_t kRecordBudgetBytes = 64u << 20;
    // On the answer to a submission: the submitted score's place in the whole table, from 1.
    static constexpr const char* kRankHeader = "X-Vornik-Rank";
    static constexpr std::size_t kMaxRequestBytes = 8 * 1024;
    static constexpr std::size_t kConnectionBytes = 32 * 1024;

    struct CSettings {
        std::string bind = "127.0.0.1";
        int port = 8479;  // 0 picks a free port
        std::string database;
        std::size_t submitsPerMinute = 6;
        // Proxies whose X-Forwarded-For names the client; nobody else's is believed.
        std::vector<std::string> trustedProxies;
        std::size_t connectionsPerAddress = 16;  // trusted proxies are not bound by it
        std::size_t connections = 1024;
        int requestSeconds = 10;
        std::size_t workers = 4;  // and as many database connections
        std::size_t queue = 256;
        // Every table shows only the entries whose record played again to their score.
        bool verifiedOnly = false;
    };

    explicit CScoreService(const CSettings& settings);
    ~CScoreService();
    CScoreService(const CScoreService&) = delete;
    CScoreService& operator=(const CScoreService&) = delete;

    // Opens the database and starts serving; on failure error says why.
    bool Start(std::string& error);
    int Port() const { return port; }
    std::string DatabaseDescription() const;
    // Answers what was asked already, then stops serving.
    void Stop();

    struct CAnswer;
    struct CRequest;
    struct CConnection;

private:
    friend class CScoreServiceCalls;

    int OnRequest(MHD_Connection* connection, CRequest& request, const char* url,
                  const char* method, const char* upload, std::size_t* uploadSize);
    int Route(MHD_Connection* connection, CRequest& request);
    // A record's POST: its stated length is set aside from the record budget, or it is refused.
    int StartRecord(MHD_Connection* connection, CRequest& request, const char* length);
    int Later(MHD_Connection* connection, CRequest& request, std::function<CAnswer()> work);
    int Send(MHD_Connection* connection, CRequest& request, const CAnswer& answer);
    CAnswer Submit(const CRequest& request);
    CAnswer SubmitRecord(CRequest& request);
    CAnswer Store(const CRequest& request, const std::string& name, int score, bool verified);
    CAnswer ReadTable(const std::function<CAnswer(const std::vector<CScoreStore::CEntry>&)>& show);
    void Log(const CRequest& request, const CAnswer& answer);
    std::string ClientOf(MHD_Connection* connection);

    bool Admit(const std::string& address);
    void Opened(MHD_Connection* connection, void** context);
    void Closed(void** context);
    void Arm(MHD_Connection* connection, bool armed);
    void Watch();

    CSettings settings;
    std::set<std::string> trusted;
    int port = 0;
    std::unique_ptr<CScoreStore> store;
    std::unique_ptr<CJobQueue> jobs;
    MHD_Daemon* daemon = nullptr;
    std::string startProblem;

    std::mutex connectionsMutex;
    std::condition_variable stopWatching;
    bool stopping = false;
    std::set<CConnection*> open;
    std::map<std::string, std::size_t> perAddress;
    std::thread watcher;

    std::mutex logMutex;
    std::atomic<std::size_t> recordBytes{0};  // held by the records in hand
    std::atomic<std::size_t> verifying{0};  // records being played again now
};
