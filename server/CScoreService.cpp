#include "CScoreService.h"

#include "CGmRecord.h"
#include "CGmVerifier.h"
#include "CSubmission.h"
#include "ClientAddress.h"
#include "Platform.h"
#include "TablePage.h"

#include <microhttpd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kContentType = "text/plain; charset=utf-8";
// The longest request target answered; a longer one is refused as too long.
constexpr std::size_t kMaxTargetBytes = 8 * 1024;
// Threads that read and write the connections; none of them waits for a client or the database.
constexpr unsigned kPollingThreads = 2;
// A connection with nothing sent either way for this long is closed.
constexpr unsigned kIdleSeconds = 3;
constexpr unsigned kBacklog = 512;
constexpr auto kWatchEvery = std::chrono::milliseconds(200);

// What follows the first '?' of the raw request target, undecoded.
std::string_view RawQuery(const std::string& target)
{
    const std::size_t mark = target.find('?');
    return mark == std::string::npos ? std::string_view()
                                     : std::string_view(target).substr(mark + 1);
}

// A field as the log shows it: printable ASCII only (it is the client's text), short, never empty.
std::string LogField(const std::string& path)
{
    if (path.empty())
        return "-";
    std::string out;
    for (char c : path.substr(0, 64))
        out += (c >= 33 && c <= 126) ? c : '?';
    return out;
}

bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

}  // namespace

struct CScoreService::CAnswer {
    int status = 200;
    std::string body;
    std::string type = kContentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

// One request, from its request line to its answer.
struct CScoreService::CRequest {
    std::string target;  // as sent, undecoded
    std::string method;
    std::string path;  // decoded, without the query
    std::string client;
    std::size_t bodyBytes = 0;
    std::vector<uint8_t> record;  // a POST's body, up to its stated length
    std::size_t recordHeld = 0;  // of the service's record budget, given back with the request
    std::atomic<std::size_t>* budget = nullptr;
    bool headRead = false;
    bool waiting = false;  // handed to a worker, the connection suspended
    CAnswer answer;  // the worker's, once waiting ends

    // A request that ends before its record was verified (the client left, the time ran out)
    // gives back what it held.
    ~CRequest()
    {
        if (budget != nullptr)
            *budget -= recordHeld;
    }
};

// One connection, from accept to close.
struct CScoreService::CConnection {
    MHD_socket socket = MHD_INVALID_SOCKET;
    std::string peer;
    Clock::time_point deadline;
    bool armed = true;  // a request is arriving and the deadline holds
};

namespace {

CScoreService::CAnswer Plain(int status, std::string body)
{
    CScoreService::CAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

CScoreService::CAnswer Busy()
{
    // A busy or failing database is not an empty table: the game shows "not available".
    CScoreService::CAnswer answer = Plain(503, "the table cannot be read now, try again later\n");
    answer.headers.emplace_back("Retry-After", "5");
    return answer;
}

}  // namespace

// The library calls back through these; each hands the call to the service in cls.
class CScoreServiceCalls {
public:
    static CScoreService& Of(void* cls) { return *static_cast<CScoreService*>(cls); }
    static int Access(void* cls, MHD_Connection* c, CScoreService::CRequest& r, const char* url,
                      const char* method, const char* upload, size_t* uploadSize)
    {
        return Of(cls).OnRequest(c, r, url, method, upload, uploadSize);
    }
    static void Completed(void* cls, MHD_Connection* c) { Of(cls).Arm(c, true); }
    static void Opened(void* cls, MHD_Connection* c, void** context) { Of(cls).Opened(c, context); }
    static void Closed(void* cls, void** context) { Of(cls).Closed(context); }
    static bool Admit(void* cls, const std::string& address) { return Of(cls).Admit(address); }
    static void Problem(void* cls, const std::string& text)
    {
        std::lock_guard lock(Of(cls).logMutex);
        Of(cls).startProblem = text;
    }
};

namespace {

extern "C" {

void* OnUri(void*, const char* uri, MHD_Connection*)
{
    auto* request = new CScoreService::CRequest;
    // Only as much as an answer can need is kept: a longer target is refused as too long.
    const std::string_view target = uri != nullptr ? uri : "";
    request->target = target.substr(0, kMaxTargetBytes + 1);
    return request;
}

void OnCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode)
{
    delete static_cast<CScoreService::CRequest*>(*context);
    *context = nullptr;
    // The next request on the connection has its own time.
    CScoreServiceCalls::Completed(cls, connection);
}

void OnConnection(void* cls, MHD_Connection* connection, void** context,
                  MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        CScoreServiceCalls::Opened(cls, connection, context);
    else
        CScoreServiceCalls::Closed(cls, context);
}

MHD_Result OnAccept(void* cls, const sockaddr* address, socklen_t)
{
    return CScoreServiceCalls::Admit(cls, platform::AddressText(address)) ? MHD_YES : MHD_NO;
}

MHD_Result OnAccess(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char*, const char* upload, size_t* uploadSize, void** context)
{
    if (*context == nullptr)
        *context = OnUri(cls, url, connection);
    auto& request = *static_cast<CScoreService::CRequest*>(*context);
    return CScoreServiceCalls::Access(cls, connection, request, url, method, upload, uploadSize)
               ? MHD_YES
               : MHD_NO;
}

void OnLibraryMessage(void* cls, const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '.'))
        line.pop_back();
    CScoreServiceCalls::Problem(cls, line);
}

}  // extern "C"

}  // namespace

CScoreService::CScoreService(const CSettings& settings_) : settings(settings_)
{
    for (const std::string& proxy : settings.trustedProxies)
        trusted.insert(platform::CanonicalAddress(proxy));
}

CScoreService::~CScoreService()
{
    Stop();
}

std::string CScoreService::DatabaseDescription() const
{
    return store != nullptr ? store->Description() : std::string();
}

bool CScoreService::Start(std::string& error)
{
    CScoreStore::COptions options;
    options.submitsPerMinute = settings.submitsPerMinute;
    options.connections = settings.workers;
    store = CScoreStore::Open(settings.database, options, error);
    if (store == nullptr) {
        error = "cannot open " +
                (CScoreStore::IsConnectionString(settings.database) ? std::string("the database")
                                                                    : settings.database) +
                ": " + error;
        return false;
    }
    jobs = std::make_unique<CJobQueue>(settings.workers, settings.queue);

    const std::string where = settings.bind + ":" + std::to_string(settings.port);
    sockaddr_storage address{};
    bool ipv6 = false;
    std::string problem;
    if (!platform::ListenAddress(settings.bind, settings.port, address, ipv6, problem)) {
        error = "cannot listen on " + where + ": " + problem;
        return false;
    }
    watcher = std::thread([this] { Watch(); });
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO |
                           MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG | (ipv6 ? MHD_USE_IPv6 : 0);
    daemon = MHD_start_daemon(
        flags, static_cast<uint16_t>(settings.port), OnAccept, this, OnAccess, this,
        // The library's messages are kept for the start's error; none goes to the log.
        MHD_OPTION_EXTERNAL_LOGGER, OnLibraryMessage, this, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_LISTENING_ADDRESS_REUSE, 0u, MHD_OPTION_LISTEN_BACKLOG_SIZE, kBacklog,
        MHD_OPTION_THREAD_POOL_SIZE, kPollingThreads, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        kConnectionBytes, MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.connections),
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_URI_LOG_CALLBACK, OnUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, OnConnection,
        this, MHD_OPTION_END);
    if (daemon == nullptr) {
        std::lock_guard lock(logMutex);
        error = "cannot listen on " + where + (startProblem.empty() ? "" : ": " + startProblem);
        return false;
    }
    port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    return true;
}

void CScoreService::Stop()
{
    // Every request handed to a worker is answered before the connections go.
    if (jobs != nullptr)
        jobs->Stop();
    if (daemon != nullptr) {
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
    {
        std::lock_guard lock(connectionsMutex);
        stopping = true;
    }
    stopWatching.notify_all();
    if (watcher.joinable())
        watcher.join();
}

int CScoreService::OnRequest(MHD_Connection* connection, CRequest& request, const char* url,
                             const char* method, const char* upload, std::size_t* uploadSize)
{
    if (request.waiting) {
        request.waiting = false;
        return Send(connection, request, request.answer);
    }
    if (!request.headRead) {
        request.headRead = true;
        request.method = method;
        request.path = std::string_view(url).substr(0, kMaxTargetBytes + 1);
        request.client = ClientOf(connection);
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (request.method == "POST" && request.path == kRecordPath)
            return StartRecord(connection, request, length);
        if (length != nullptr && std::strtoull(length, nullptr, 10) > kMaxRequestBytes)
            return Send(connection, request, Plain(413, "request too large\n"));
        // HEAD is answered as GET without the body, so it may read the table but never submit.
        const bool readOnly = request.method == "HEAD" && RawQuery(request.target).empty();
        if (request.method != "GET" && !readOnly) {
            CAnswer answer = Plain(405, "only GET is served\n");
            answer.headers.emplace_back("Allow", "GET");
            return Send(connection, request, answer);
        }
        return true;
    }
    if (*uploadSize != 0 && request.recordHeld != 0) {
        // Never past the length the head stated, which the budget holds.
        if (request.record.size() + *uploadSize > request.recordHeld)
            return Send(connection, request, Plain(413, "the record is longer than stated\n"));
        request.record.insert(request.record.end(), upload, upload + *uploadSize);
        *uploadSize = 0;
        return true;
    }
    if (*uploadSize != 0) {
        // A body sent with a GET is read and ignored, within the request's budget.
        request.bodyBytes += *uploadSize;
        *uploadSize = 0;
        if (request.bodyBytes > kMaxRequestBytes)
            return Send(connection, request, Plain(413, "request too large\n"));
        return true;
    }
    Arm(connection, false);
    return Route(connection, request);
}

int CScoreService::StartRecord(MHD_Connection* connection, CRequest& request, const char* length)
{
    // The whole record's size is known before any of it is read: that much is set aside.
    char* end = nullptr;
    const unsigned long long stated = length != nullptr ? std::strtoull(length, &end, 10) : 0;
    if (length == nullptr || end == length || *end != '\0')
        return Send(connection, request, Plain(411, "a record needs its length\n"));
    if (stated == 0)
        return Send(connection, request, Plain(400, "the record is empty\n"));
    if (stated > record::kMaxRecordBytes)
        return Send(connection, request, Plain(413, "the record is over the cap\n"));
    std::size_t held = recordBytes.load();
    do {
        if (held + stated > kRecordBudgetBytes) {
            CAnswer answer = Plain(503, "too many records at once, try again later\n");
            answer.headers.emplace_back("Retry-After", "5");
            return Send(connection, request, answer);
        }
    } while (!recordBytes.compare_exchange_weak(held, held + stated));
    request.recordHeld = static_cast<std::size_t>(stated);
    request.budget = &recordBytes;
    request.record.reserve(request.recordHeld);
    return true;
}

int CScoreService::Route(MHD_Connection* connection, CRequest& request)
{
    if (request.recordHeld != 0)
        return Later(connection, request, [this, &request] { return SubmitRecord(request); });
    if (request.target.size() > kMaxTargetBytes)
        return Send(connection, request, Plain(414, "request line too long\n"));
    if (request.path == kPath) {
        if (RawQuery(request.target).empty())
            return Later(connection, request, [this] {
                return ReadTable([](const auto& entries) {
                    return Plain(200, CScoreStore::TableText(entries));
                });
            });
        return Later(connection, request, [this, &request] { return Submit(request); });
    }
    // The page and the JSON view are reads: never limited, never stored, whatever the query says.
    if (request.path == "/")
        return Later(connection, request, [this] {
            return ReadTable([](const auto& entries) {
                CAnswer answer = Plain(200, table_page::Html(entries));
                answer.type = "text/html; charset=utf-8";
                return answer;
            });
        });
    if (request.path == kJsonPath)
        return Later(connection, request, [this] {
            return ReadTable([](const auto& entries) {
                CAnswer answer = Plain(200, table_page::Json(entries));
                answer.type = "application/json; charset=utf-8";
                return answer;
            });
        });
    return Send(connection, request, Plain(404, "not found\n"));
}

// Hands the work to a worker and lets the connection wait, holding no thread, for its answer.
int CScoreService::Later(MHD_Connection* connection, CRequest& request,
                         std::function<CAnswer()> work)
{
    request.waiting = true;
    MHD_suspend_connection(connection);
    const bool taken = jobs->Push([connection, &request, work = std::move(work)] {
        request.answer = work();
        MHD_resume_connection(connection);
    });
    if (!taken) {
        request.answer = Busy();
        MHD_resume_connection(connection);
    }
    return true;
}

CScoreService::CAnswer CScoreService::Submit(const CRequest& request)
{
    CSubmission submission;
    if (const std::string reason = submission.Parse(RawQuery(request.target)); !reason.empty())
        return Plain(400, reason + "\n");
    return Store(request, submission.name, submission.score, false);
}

// The record is played again on the play state; only a record that reproduces the score stores
// it, as verified. Why one does not is logged: the client, told only the status, sends the score
// again the old way.
CScoreService::CAnswer CScoreService::SubmitRecord(CRequest& request)
{
    CSubmission submission;
    const std::string reason = submission.Parse(RawQuery(request.target));
    CAnswer answer;
    if (!reason.empty()) {
        answer = Plain(400, reason + "\n");
    } else if (request.record.size() != request.recordHeld) {
        answer = Plain(400, "the record is shorter than stated\n");
    } else if (++verifying > std::max<std::size_t>(1, settings.workers - 1)) {
        // One worker stays free of records, so a flood of them never stops the table's reads.
        --verifying;
        answer = Plain(503, "too many records at once, try again later\n");
        answer.headers.emplace_back("Retry-After", "5");
    } else {
        const CGmVerifier::Outcome outcome = CGmVerifier::Verify(request.record, submission.score);
        --verifying;
        switch (outcome.result) {
        case CGmVerifier::EResult::kVerified:
            answer = Store(request, submission.name, submission.score, true);
            break;
        case CGmVerifier::EResult::kMalformed:
            answer = Plain(400, "the record is malformed\n");
            break;
        case CGmVerifier::EResult::kTooLarge:
            answer = Plain(413, "the record is over the cap\n");
            break;
        case CGmVerifier::EResult::kUnknown:
        case CGmVerifier::EResult::kRefused:
            answer = Plain(422, "the record does not play again to its score\n");
            break;
        }
        if (outcome.result != CGmVerifier::EResult::kVerified) {
            std::lock_guard lock(logMutex);
            std::printf("record refused (%d): %s\n", answer.status, LogField(outcome.why).c_str());
            std::fflush(stdout);
        }
    }
    std::vector<uint8_t>().swap(request.record);
    return answer;
}

CScoreService::CAnswer CScoreService::Store(const CRequest& request, const std::string& name,
                                            int score, bool verified)
{
    switch (store->Add(request.client, name, score, verified)) {
    case CScoreStore::EAdd::kStored: break;
    case CScoreStore::EAdd::kLimited: {
        CAnswer answer = Plain(429, "too many submissions, try again in a minute\n");
        answer.headers.emplace_back("Retry-After", "60");
        return answer;
    }
    case CScoreStore::EAdd::kFailed: return Plain(500, "the score could not be stored\n");
    case CScoreStore::EAdd::kUnavailable: {
        CAnswer answer = Plain(503, "the score cannot be stored now, try again later\n");
        answer.headers.emplace_back("Retry-After", "5");
        return answer;
    }
    }
    // The submitted score's place in the whole table the service shows, for a game whose score is
    // below the entries shown; a header, which older games do not read.
    long long rank = 0;
    const bool ranked = store->Rank(score, rank, settings.verifiedOnly);
    return ReadTable([&](const auto& entries) {
        CAnswer answer = Plain(200, CScoreStore::TableText(entries));
        if (ranked && rank > 0)
            answer.headers.emplace_back(kRankHeader, std::to_string(rank));
        return answer;
    });
}

CScoreService::CAnswer CScoreService::ReadTable(
    const std::function<CAnswer(const std::vector<CScoreStore::CEntry>&)>& show)
{
    std::vector<CScoreStore::CEntry> entries;
    std::string error;
    if (store->Entries(entries, error, settings.verifiedOnly))
        return show(entries);
    {
        std::lock_guard lock(logMutex);
        std::printf("table read failed: %s\n", error.c_str());
        std::fflush(stdout);
    }
    return Busy();
}

int CScoreService::Send(MHD_Connection* connection, CRequest& request, const CAnswer& answer)
{
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return false;
    // Every answer is a read of something that changes, and none may load or run anything.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'");
    for (const auto& [name, value] : answer.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const bool queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response) == MHD_YES;
    MHD_destroy_response(response);
    if (queued)
        Log(request, answer);
    return queued;
}

void CScoreService::Log(const CRequest& request, const CAnswer& answer)
{
    const bool submit =
        (request.path == kPath && !RawQuery(request.target).empty()) || request.recordHeld != 0;
    // The query is not logged: it is the player's text, and nobody needs it there.
    std::lock_guard lock(logMutex);
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    std::printf("%s %s %s %s %s %d %zu\n", when, LogField(request.client).c_str(),
                LogField(request.method).c_str(), LogField(request.path).c_str(),
                submit ? "submit" : "read", answer.status, answer.body.size());
    std::fflush(stdout);
}

std::string CScoreService::ClientOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const std::string peer = info != nullptr ? platform::AddressText(info->client_addr) : "";
    if (trusted.empty())
        return peer;
    std::string forwarded;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* all, MHD_ValueKind, const char* key, const char* value) {
            if (value != nullptr && SameName(key, "X-Forwarded-For")) {
                auto& text = *static_cast<std::string*>(all);
                text += (text.empty() ? "" : ",") + std::string(value);
            }
            return MHD_YES;
        },
        &forwarded);
    return ClientAddress(peer, forwarded, trusted);
}

bool CScoreService::Admit(const std::string& address)
{
    if (trusted.count(address) != 0)
        return true;
    std::lock_guard lock(connectionsMutex);
    const auto found = perAddress.find(address);
    return found == perAddress.end() || found->second < settings.connectionsPerAddress;
}

void CScoreService::Opened(MHD_Connection* connection, void** context)
{
    auto* opened = new CConnection;
    const MHD_ConnectionInfo* fd =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* peer =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    opened->socket = fd != nullptr ? fd->connect_fd : MHD_INVALID_SOCKET;
    opened->peer = peer != nullptr ? platform::AddressText(peer->client_addr) : "";
    opened->deadline = Clock::now() + std::chrono::seconds(settings.requestSeconds);
    *context = opened;
    std::lock_guard lock(connectionsMutex);
    open.insert(opened);
    ++perAddress[opened->peer];
}

void CScoreService::Closed(void** context)
{
    auto* closed = static_cast<CConnection*>(*context);
    if (closed == nullptr)
        return;
    {
        std::lock_guard lock(connectionsMutex);
        open.erase(closed);
        const auto found = perAddress.find(closed->peer);
        if (found != perAddress.end() && --found->second == 0)
            perAddress.erase(found);
    }
    delete closed;
    *context = nullptr;
}

void CScoreService::Arm(MHD_Connection* connection, bool armed)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr)
        return;
    auto* c = static_cast<CConnection*>(info->socket_context);
    std::lock_guard lock(connectionsMutex);
    c->armed = armed;
    c->deadline = Clock::now() + std::chrono::seconds(settings.requestSeconds);
}

// A request that has not arrived whole by its deadline loses its connection: however slowly the
// client sends, it cannot keep a connection longer than that.
void CScoreService::Watch()
{
    std::unique_lock lock(connectionsMutex);
    while (!stopping) {
        stopWatching.wait_for(lock, kWatchEvery);
        const auto now = Clock::now();
        for (CConnection* c : open) {
            if (c->armed && now >= c->deadline && c->socket != MHD_INVALID_SOCKET) {
                // The library closes the connection once it sees the socket ended.
                platform::ShutdownSocket(c->socket);
                c->armed = false;
            }
        }
    }
}
