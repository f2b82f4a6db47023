#pragma once

#include <cstddef>
#include <string>

// The request runs on the game's only thread, so every wait is bounded: a service that accepts
// and never answers must not freeze the game. Tests shorten them.
struct CHighscoreLimits {
    long connectTimeoutMs = 2000;
    long requestTimeoutMs = 4000;
    std::size_t maxBodyBytes = 64 * 1024;
};

// Submits a score to the highscore service and fetches the table, in one blocking request.
class CHighscoreClient {
public:
    // What a request reads and writes: the player's name, the score and the table text live in
    // the play state; OnHighscoreShown is the switch to the Highscore screen (phaseTime = frame
    // time, stage state = Highscore, ResetBoardMarks, masterGain = 1.0, beatInterval = 0,
    // beatsInState = 0, beatsInTrail = 0, stateTime = clock time).
    class CHandler {
    public:
        virtual ~CHandler() = default;
        virtual const std::string &PlayerName() const = 0;
        virtual int Score() const = 0;
        virtual std::string &HighscoreText() = 0;
        virtual void OnHighscoreShown() = 0;
    };

    using CLimits = CHighscoreLimits;
    static constexpr std::size_t kMaxQueryChars = 255;

    static constexpr const char *kDefaultEndpoint = "http://127.0.0.1:8479";
    static constexpr const char *kEndpointVariable = "VORNIK_HIGHSCORE_URL";
    static constexpr const char *kScriptPath = "/cgi-bin/vornik_score2.pl?";
    static constexpr const char *kUserAgent = "InetURL/1.0";
    static constexpr const char *kNotAvailable = "not available";

    explicit CHighscoreClient(std::string endpoint = EndpointFromEnvironment(), CLimits limits = {});

    // The endpoint (scheme, host and port) from VORNIK_HIGHSCORE_URL, else the local service.
    static std::string EndpointFromEnvironment();
    static std::string PercentEncode(const std::string &bytes);

    const std::string &Endpoint() const { return endpoint; }
    const CLimits &Limits() const { return limits; }
    std::string RequestUrl(const std::string &name, int score, bool submit) const;

    void RequestHighscores(CHandler &play, bool submit) const;
    bool IsReachable(const std::string &url) const;
    bool FetchUrl(const std::string &url, std::string &text) const;

private:
    std::string endpoint;
    CLimits limits;
};
