#include "CScoreService.h"

#include "CSubmission.h"
#include "TablePage.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kContentType = "text/plain; charset=utf-8";
constexpr std::size_t kThreads = 32;
constexpr int kBacklog = 512;

void Reply(httplib::Response& response, int status, const std::string& body)
{
    response.status = status;
    response.set_content(body, kContentType);
}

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

}  // namespace

CScoreService::CScoreService(const CSettings& settings_)
    : settings(settings_),
      limiter(settings_.submitsPerMinute, std::chrono::minutes(1)),
      server(std::make_unique<httplib::Server>())
{
}

CScoreService::~CScoreService() = default;

bool CScoreService::Start(std::string& error)
{
    if (!store.Open(settings.database, error)) {
        error = "cannot open " + settings.database + ": " + error;
        return false;
    }

    httplib::Server& s = *server;
    s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // Every answer is a read of something that changes, and none may load or run anything.
    s.set_default_headers(
        {{"X-Content-Type-Options", "nosniff"},
         {"Cache-Control", "no-cache"},
         {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}});
    s.set_payload_max_length(kMaxRequestBytes);
    // Short timeouts: a client that stalls holds a worker only briefly.
    s.set_keep_alive_timeout(2);
    s.set_read_timeout(3);
    s.set_write_timeout(3);
    // Headers and body go out in separate writes; without this each answer waits for a delayed ACK.
    s.set_tcp_nodelay(true);
    s.set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket = sock;
    });

    s.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value<uint64_t>("Content-Length") > kMaxRequestBytes) {
            Reply(response, 413, "request too large\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        // HEAD runs the GET handler, so it may read the table but never submit.
        const bool readOnly = request.method == "HEAD" && RawQuery(request.target).empty();
        if (request.method != "GET" && !readOnly) {
            Reply(response, 405, "only GET is served\n");
            response.set_header("Allow", "GET");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get(kPath, [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
    // The page and the JSON view are reads: never limited, never stored, whatever the query says.
    s.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        std::vector<CScoreStore::CEntry> entries;
        if (ReadTable(entries, response))
            response.set_content(table_page::Html(entries), "text/html; charset=utf-8");
    });
    s.Get(kJsonPath, [this](const httplib::Request& request, httplib::Response& response) {
        if (request.path != kJsonPath)
            return Reply(response, 404, "not found\n");
        std::vector<CScoreStore::CEntry> entries;
        if (ReadTable(entries, response))
            response.set_content(table_page::Json(entries), "application/json; charset=utf-8");
    });
    const httplib::Server::HandlerWithResponse onError = [](const httplib::Request&,
                                                            httplib::Response& response) {
        if (!response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        switch (response.status) {
        case 404: Reply(response, 404, "not found\n"); break;
        case 413: Reply(response, 413, "request too large\n"); break;
        case 414: Reply(response, 414, "request line too long\n"); break;
        default:
            Reply(response, response.status,
                  response.status < 500 ? "bad request\n" : "server error\n");
        }
        return httplib::Server::HandlerResponse::Handled;
    };
    s.set_error_handler(onError);
    s.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                               std::exception_ptr) { Reply(response, 500, "server error\n"); });
    s.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        Log(request, response);
    });

    if (settings.port == 0) {
        port = s.bind_to_any_port(settings.bind);
    } else {
        port = settings.port;
        if (!s.bind_to_port(settings.bind, settings.port))
            port = -1;
    }
    if (port <= 0) {
        error = "cannot listen on " + settings.bind + ":" + std::to_string(settings.port);
        return false;
    }
    // The library listens with a backlog of 5; a burst of new connections would overflow it and
    // every client dropped there waits a second for its SYN to be sent again. Listening again on
    // the bound socket only changes the backlog.
    if (listenSocket < 0 || ::listen(listenSocket, kBacklog) != 0) {
        const int cause = listenSocket < 0 ? ENOTSOCK : errno;
        error = "cannot listen on " + settings.bind + ":" + std::to_string(port) + ": " +
                std::strerror(cause);
        return false;
    }
    return true;
}

bool CScoreService::Run()
{
    return server->listen_after_bind();
}

void CScoreService::Stop()
{
    server->stop();
}

void CScoreService::Answer(const httplib::Request& request, httplib::Response& response)
{
    // The route is matched as a pattern, where the '.' stands for any character.
    if (request.path != kPath)
        return Reply(response, 404, "not found\n");
    const std::string_view query = RawQuery(request.target);
    if (!query.empty()) {
        CSubmission submission;
        if (const std::string reason = submission.Parse(query); !reason.empty())
            return Reply(response, 400, reason + "\n");
        // Only valid entries count: a refused one costs the service nothing to keep.
        if (!limiter.Allow(request.remote_addr)) {
            response.set_header("Retry-After", "60");
            return Reply(response, 429, "too many submissions, try again in a minute\n");
        }
        if (!store.Add(submission.name, submission.score))
            return Reply(response, 500, "the score could not be stored\n");
    }
    std::vector<CScoreStore::CEntry> entries;
    if (!ReadTable(entries, response))
        return;
    Reply(response, 200, CScoreStore::TableText(entries));
}

bool CScoreService::ReadTable(std::vector<CScoreStore::CEntry>& entries,
                              httplib::Response& response)
{
    std::string error;
    if (store.Entries(entries, error))
        return true;
    {
        std::lock_guard lock(logMutex);
        std::printf("table read failed: %s\n", error.c_str());
        std::fflush(stdout);
    }
    // A busy or failing database is not an empty table: the game shows "not available".
    response.set_header("Retry-After", "5");
    Reply(response, 503, "the table cannot be read now, try again later\n");
    return false;
}

void CScoreService::Log(const httplib::Request& request, const httplib::Response& response)
{
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The query is not logged: it is the player's text, and nobody needs it there.
    std::lock_guard lock(logMutex);
    std::printf("%s %s %s %s %s %d %zu\n", when, LogField(request.remote_addr).c_str(),
                LogField(request.method).c_str(), LogField(request.path).c_str(),
                request.path == kPath && !RawQuery(request.target).empty() ? "submit" : "read",
                response.status, response.body.size());
    std::fflush(stdout);
}
