#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Every wait is bounded: a service that accepts and never answers holds a request no longer
// than these limits. Tests shorten them.
struct CHighscoreLimits {
    long connectTimeoutMs = 2000;
    long requestTimeoutMs = 4000;
    std::size_t maxBodyBytes = 64 * 1024;
};

// Submits a score to the highscore service and fetches the table in one request: either blocking
// (RequestHighscores) or on a worker thread while the game goes on drawing and sounding
// (StartRequest, then Poll once per frame).
class CHighscoreClient {
public:
    // What a request reads and writes: the player's name, the score and the table text live in
    // the play state; OnHighscoreShown is the switch to the Highscore screen (phaseTime = frame
    // time, stage state = Highscore, ResetBoardMarks, masterGain = 1.0, beatInterval = 0,
    // beatsInState = 0, beatsInTrail = 0, stateTime = clock time).
    class CHandler {
    public:
        virtual ~CHandler() = default;
        virtual const std::string& PlayerName() const = 0;
        virtual int Score() const = 0;
        virtual std::string& HighscoreText() = 0;
        virtual void OnHighscoreShown() = 0;
    };

    using CLimits = CHighscoreLimits;
    static constexpr std::size_t kMaxQueryChars = 255;

    static constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8479";
    static constexpr const char* kEndpointVariable = "VORNIK_HIGHSCORE_URL";
    static constexpr const char* kScriptPath = "/cgi-bin/vornik_score2.pl?";
    static constexpr const char* kUserAgent = "InetURL/1.0";
    static constexpr const char* kNotAvailable = "not available";

    explicit CHighscoreClient(std::string endpoint = EndpointFromEnvironment(),
                              CLimits limits = {});
    // A running request is cancelled: its connection is dropped at once and its result never
    // reaches the handler.
    ~CHighscoreClient();
    CHighscoreClient(const CHighscoreClient&) = delete;
    CHighscoreClient& operator=(const CHighscoreClient&) = delete;

    // The endpoint (scheme, host and port) from VORNIK_HIGHSCORE_URL, else the local service.
    static std::string EndpointFromEnvironment();
    static std::string PercentEncode(const std::string& bytes);

    const std::string& Endpoint() const { return endpoint; }
    const CLimits& Limits() const { return limits; }
    std::string RequestUrl(const std::string& name, int score, bool submit) const;

    // Blocks until the request is answered or its limits run out.
    void RequestHighscores(CHandler& play, bool submit) const;

    // The same request without blocking: reads the name and score now, then connects, submits
    // and fetches on a worker thread. Returns false, and starts nothing, while an earlier
    // request has not yet been polled to its end: there is at most one at a time.
    bool StartRequest(CHandler& play, bool submit);
    // On the thread that started the request, once per frame: when the request has finished,
    // applies its result through the handler as RequestHighscores does (the table text, or "not
    // available", or the previous text kept; then OnHighscoreShown) and returns true, once per
    // request. Returns false while the request runs and when none was started.
    bool Poll();
    // A request started and not yet polled to its end.
    bool Busy() const { return pending != nullptr; }
    // Drops a running request: the handler hears nothing of it. Returns at once.
    void Cancel();

    bool IsReachable(const std::string& url) const;
    bool FetchUrl(const std::string& url, std::string& text) const;

    // What one request on the worker thread shares with the thread that polls it.
    struct CPending;

private:
    std::string endpoint;
    CLimits limits;
    std::unique_ptr<CPending> pending;
};
