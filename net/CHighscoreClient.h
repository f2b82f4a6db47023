#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CUnsentScores.h"
#include "ServiceReply.h"

// Every wait is bounded: a service that accepts and never answers holds a request no longer
// than these limits. Tests shorten them.
struct CHighscoreLimits {
    long connectTimeoutMs = 2000;
    long requestTimeoutMs = 4000;
    std::size_t maxBodyBytes = 64 * 1024;
};

// Submits a score to the highscore service and fetches the table in one request, on a worker
// thread while the game goes on drawing and sounding (StartRequest, then Poll once per frame).
class CHighscoreClient {
public:
    // A finished request: the table's new text (the table, or "not available"), or none when the
    // service was reached and its answer never arrived: the table shown before stays.
    struct CAnswer {
        std::optional<std::string> text;
        // What the reply to this request was; only kTable is a table to show.
        EServiceReply reply = EServiceReply::kUnavailable;
        // The score of this request, kept to be sent later (0: none kept).
        int keptScore = 0;
        // Scores kept from earlier that reached the table with this request.
        int sentEarlier = 0;
        // The submitted score's place in the whole table, as the service gives it; 0: not given.
        long long rank = 0;
    };

    using CLimits = CHighscoreLimits;
    static constexpr std::size_t kMaxQueryChars = 255;

    static constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8479";
    static constexpr const char* kEndpointVariable = "VORNIK_HIGHSCORE_URL";
    static constexpr const char* kScriptPath = "/cgi-bin/vornik_score2.pl?";
    // A game's record is sent here, as the body of a POST with the submission's query; a service
    // that does not take it (or does not take this record) gets the submission as a GET.
    static constexpr const char* kRecordPath = "/record?";
    static constexpr const char* kUserAgent = "InetURL/1.0";
    static constexpr const char* kNotAvailable = "not available";
    static constexpr const char* kRankHeader = "X-Vornik-Rank";

    explicit CHighscoreClient(std::string endpoint = EndpointFromEnvironment(),
                              CLimits limits = {});
    // A running request is cancelled: its connection is dropped at once and its answer is never
    // given.
    ~CHighscoreClient();
    CHighscoreClient(const CHighscoreClient&) = delete;
    CHighscoreClient& operator=(const CHighscoreClient&) = delete;

    // The endpoint (scheme, host and port) from VORNIK_HIGHSCORE_URL, else the local service.
    static std::string EndpointFromEnvironment();
    static std::string PercentEncode(const std::string& bytes);
    // "name=…&score=…&cs=…", at most kMaxQueryChars.
    static std::string SubmissionQuery(const std::string& name, int score);

    const std::string& Endpoint() const { return endpoint; }
    const CLimits& Limits() const { return limits; }
    std::string RequestUrl(const std::string& name, int score, bool submit) const;
    static std::string RequestUrlFor(const std::string& endpoint, const std::string& name,
                                     int score, bool submit);
    std::string RecordUrl(const std::string& name, int score) const;

    // Scores that could not be sent are kept in the file at path, and sent, oldest first, before
    // the next request that reaches the service. Empty: none are kept. Not while Busy().
    void KeepUnsentScoresIn(const std::string& path);
    const CUnsentScores* UnsentScores() const { return unsent.get(); }

    // Takes the name, score and record now, then connects, sends the kept scores, submits and
    // fetches on a worker thread: with a record, its POST first, and the GET only when that is not
    // answered 200; both within the one request's time. Returns false, and starts nothing, while
    // an earlier request has not yet been polled to its end: there is at most one at a time.
    bool StartRequest(const std::string& name, int score, bool submit,
                      std::vector<uint8_t> record = {});
    // On the thread that started the request, once per frame: the answer once the request has
    // finished, once per request; nothing while it runs and when none was started.
    std::optional<CAnswer> Poll();
    // A request started and not yet polled to its end.
    bool Busy() const { return pending != nullptr; }
    // Drops a running request: its answer is never given. Returns at once, even while the
    // request waits for its name lookup.
    void Cancel();

    // What one request on the worker thread shares with the thread that polls it.
    struct CPending;

private:
    std::string endpoint;
    CLimits limits;
    std::unique_ptr<CPending> pending;
    // Used by the worker thread while a request runs, by no one else.
    std::unique_ptr<CUnsentScores> unsent;
};
