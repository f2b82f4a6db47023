#include "CHighscoreClient.h"

#include "CheckValue.h"

#include "CurlLibrary.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

// libcurl, loaded and initialised by the first request; null without it.
const CCurlLibrary* Curl()
{
    static const CCurlLibrary* const library = [] {
        const CCurlLibrary* loaded = LoadCurlLibrary();
        if (loaded != nullptr)
            loaded->globalInit(CURL_GLOBAL_DEFAULT);
        return loaded;
    }();
    return library;
}

}  // namespace

struct CHighscoreClient::CPending {
    // Under mutex: the transfer a Cancel must wake, and whether one came.
    std::mutex mutex;
    CURLM* multi = nullptr;
    bool cancelled = false;

    std::string url;
    std::string recordUrl;
    std::vector<uint8_t> record;
    std::string endpoint;
    std::string name;
    int score = 0;
    bool submit = false;
    CUnsentScores* unsent = nullptr;  // the worker's alone while it runs
    std::thread worker;
    // Written by the worker before it sets done; read by Poll after done.
    std::atomic<bool> done{false};
    bool reachable = false;
    bool opened = false;
    std::string text;
    EServiceReply reply = EServiceReply::kUnavailable;
    int kept = 0;
    int sentEarlier = 0;
    long long rank = 0;

    bool Cancelled()
    {
        std::lock_guard lock(mutex);
        return cancelled;
    }

    void Cancel()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (multi != nullptr)
            Curl()->multiWakeup(multi);
    }
};

namespace {

constexpr std::size_t kChunkBytes = 1024;

// The loopback service never goes through a proxy; the user's own exceptions still apply.
std::string NoProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            list += ',';
            list += value;
            break;
        }
    }
    return list;
}

// A handle with the settings every request shares; null when libcurl cannot make one.
CURL* NewHandle(const std::string& url, const std::string& noProxy, long connectTimeoutMs)
{
    CURL* curl = Curl() != nullptr ? Curl()->easyInit() : nullptr;
    if (curl == nullptr)
        return nullptr;
    Curl()->easySetopt(curl, CURLOPT_URL, url.c_str());
    Curl()->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl()->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl()->easySetopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    Curl()->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    // The name lookup runs on a thread of libcurl's own; without this, cleaning up the handle
    // waits for a lookup that hangs, past every limit and past a Cancel.
    Curl()->easySetopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // No connection survives a request.
    Curl()->easySetopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    Curl()->easySetopt(curl, CURLOPT_FORBID_REUSE, 1L);
    return curl;
}

struct CTransfer {
    std::string* text = nullptr;
    std::size_t maxBodyBytes = 0;
    long timeoutMs = 0;  // 0: the limits' whole request time
    bool opened = false;
    bool unavailable = false;
    long status = 0;  // of the answer's head, once the transfer ends; 0 without one
    long long rank = 0;  // from the rank header; 0 without one

    // The table is replaced only once the answer's head has arrived in full: a service that breaks
    // off inside the head has not opened the URL.
    void Open()
    {
        if (!opened) {
            opened = true;
            text->clear();
        }
    }
};

std::size_t OnHeader(char* line, std::size_t size, std::size_t count, void* user)
{
    const std::string_view text(line, size * count);
    auto& transfer = *static_cast<CTransfer*>(user);
    // "X-Vornik-Rank: 17": header names are read whatever their case.
    const std::string_view rankName = CHighscoreClient::kRankHeader;
    if (text.size() > rankName.size() && text[rankName.size()] == ':' &&
        std::equal(rankName.begin(), rankName.end(), text.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        })) {
        long long rank = 0;
        std::size_t k = rankName.size() + 1;
        while (k < text.size() && text[k] == ' ')
            ++k;
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9' && rank < (1ll << 40); ++k)
            rank = rank * 10 + (text[k] - '0');
        transfer.rank = rank;
    }
    if (text == "\r\n" || text == "\n")
        transfer.Open();
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<CTransfer*>(user);
    transfer.Open();
    const std::size_t bytes = size * count;
    const std::size_t room = transfer.maxBodyBytes - transfer.text->size();
    const std::size_t kept = std::min(bytes, room);
    transfer.text->append(data, kept);
    // Returning less than given ends the transfer: the rest of an oversized body is dropped.
    return kept;
}

// Runs one transfer; a Cancel of its job ends it at once.
CURLcode Perform(CURL* curl, CHighscoreClient::CPending& job)
{
    CURLM* multi = Curl()->multiInit();
    if (multi == nullptr)
        return CURLE_OUT_OF_MEMORY;
    {
        std::lock_guard lock(job.mutex);
        if (job.cancelled) {
            Curl()->multiCleanup(multi);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        job.multi = multi;
    }
    Curl()->multiAddHandle(multi, curl);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (Curl()->multiPerform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = Curl()->multiInfoRead(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            break;
        }
        if (job.Cancelled())
            break;
        // A Cancel between the test and the wait still ends the wait: the wake-up is kept.
        Curl()->multiPoll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard lock(job.mutex);
        job.multi = nullptr;
    }
    Curl()->multiRemoveHandle(multi, curl);
    Curl()->multiCleanup(multi);
    return result;
}

bool Reachable(const std::string& url, const CHighscoreLimits& limits,
               CHighscoreClient::CPending& job)
{
    const std::string noProxy = NoProxyList();
    CURL* curl = NewHandle(url, noProxy, limits.connectTimeoutMs);
    if (curl == nullptr)
        return false;
    Curl()->easySetopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    Curl()->easySetopt(curl, CURLOPT_TIMEOUT_MS, limits.connectTimeoutMs);
    const bool reachable = Perform(curl, job) == CURLE_OK;
    Curl()->easyCleanup(curl);
    return reachable;
}

// The transfer's result, CURLE_OK for a whole answer; transfer.opened tells whether the answer's
// head arrived. With a body the request is its POST, else a GET.
CURLcode Fetch(const std::string& url, CTransfer& transfer, const CHighscoreLimits& limits,
               CHighscoreClient::CPending& job, const std::vector<uint8_t>* body = nullptr)
{
    const std::string noProxy = NoProxyList();
    CURL* curl = NewHandle(url, noProxy, limits.connectTimeoutMs);
    if (curl == nullptr)
        return CURLE_FAILED_INIT;
    transfer.maxBodyBytes = limits.maxBodyBytes;

    curl_slist* headers = nullptr;
    headers = Curl()->slistAppend(headers, "Cache-Control: no-cache");
    headers = Curl()->slistAppend(headers, "Pragma: no-cache");
    if (body != nullptr) {
        headers = Curl()->slistAppend(headers, "Content-Type: application/octet-stream");
        // The record goes at once: no round trip waiting for a go-ahead.
        headers = Curl()->slistAppend(headers, "Expect:");
        Curl()->easySetopt(curl, CURLOPT_POST, 1L);
        Curl()->easySetopt(curl, CURLOPT_POSTFIELDS, body->data());
        Curl()->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(body->size()));
    } else {
        Curl()->easySetopt(curl, CURLOPT_HTTPGET, 1L);
    }
    Curl()->easySetopt(curl, CURLOPT_USERAGENT, CHighscoreClient::kUserAgent);
    Curl()->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    Curl()->easySetopt(curl, CURLOPT_TIMEOUT_MS,
                       transfer.timeoutMs > 0 ? transfer.timeoutMs : limits.requestTimeoutMs);
    Curl()->easySetopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes));
    Curl()->easySetopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl()->easySetopt(curl, CURLOPT_HEADERDATA, &transfer);
    Curl()->easySetopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Curl()->easySetopt(curl, CURLOPT_WRITEDATA, &transfer);

    // A request that never got an answer leaves the text as it was; a body cut short by a
    // failed read or by the size limit keeps what arrived.
    const CURLcode result = Perform(curl, job);
    if (Curl()->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status) != CURLE_OK)
        transfer.status = 0;
    // The service answers 503 when it cannot read its table: the game has no table to show then.
    transfer.unavailable = transfer.status == 503;
    if (transfer.unavailable && transfer.opened)
        *transfer.text = CHighscoreClient::kNotAvailable;

    Curl()->slistFreeAll(headers);
    Curl()->easyCleanup(curl);
    return result;
}

// What a fetched reply means; its text as it came (before a 503 is worded).
EServiceReply Classified(const CTransfer& transfer, CURLcode result)
{
    return ClassifyReply(true, transfer.status, result == CURLE_OK,
                         transfer.unavailable ? std::string() : *transfer.text);
}

// The kept scores, oldest first, until the service takes no more: one it refuses is dropped, one
// it cannot take now goes back in front and the rest wait with it.
void SendEarlierScores(CHighscoreClient::CPending& job, const CHighscoreLimits& limits)
{
    while (!job.Cancelled()) {
        const std::optional<CUnsentScores::CEntry> entry = job.unsent->TakeOldest();
        if (!entry)
            return;
        std::string text;
        CTransfer transfer;
        transfer.text = &text;
        const CURLcode result =
            Fetch(CHighscoreClient::RequestUrlFor(job.endpoint, entry->name, entry->score, true),
                  transfer, limits, job);
        const EServiceReply reply = Classified(transfer, result);
        if (reply == EServiceReply::kTable) {
            ++job.sentEarlier;
        } else if (reply != EServiceReply::kRefused) {
            job.unsent->PutBack(*entry);
            return;
        }
    }
}

}  // namespace

CHighscoreClient::CHighscoreClient(std::string endpoint_, CLimits limits_)
    : endpoint(std::move(endpoint_)), limits(limits_)
{
    while (!endpoint.empty() && endpoint.back() == '/')
        endpoint.pop_back();
    if (endpoint.empty())
        endpoint = kDefaultEndpoint;
}

std::string CHighscoreClient::EndpointFromEnvironment()
{
    const char* value = std::getenv(kEndpointVariable);
    return value != nullptr && *value != '\0' ? value : kDefaultEndpoint;
}

std::string CHighscoreClient::PercentEncode(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string CHighscoreClient::RequestUrl(const std::string& name, int score, bool submit) const
{
    return RequestUrlFor(endpoint, name, score, submit);
}

std::string CHighscoreClient::SubmissionQuery(const std::string& name, int score)
{
    const int cs = CheckValue(score, static_cast<int>(name.size()));
    // A longer query is cut at the limit; the service refuses what arrives cut.
    char query[kMaxQueryChars + 1];
    std::snprintf(query, sizeof query, "name=%s&score=%d&cs=%d", PercentEncode(name).c_str(), score,
                  cs);
    return query;
}

std::string CHighscoreClient::RequestUrlFor(const std::string& endpoint, const std::string& name,
                                            int score, bool submit)
{
    return endpoint + kScriptPath + (submit ? SubmissionQuery(name, score) : std::string());
}

std::string CHighscoreClient::RecordUrl(const std::string& name, int score) const
{
    return endpoint + kRecordPath + SubmissionQuery(name, score);
}

bool CHighscoreClient::StartRequest(const std::string& name, int score, bool submit,
                                    std::vector<uint8_t> record)
{
    if (pending != nullptr)
        return false;
    auto job = std::make_unique<CPending>();
    job->url = RequestUrl(name, score, submit);
    if (submit && !record.empty()) {
        job->recordUrl = RecordUrl(name, score);
        job->record = std::move(record);
    }
    job->endpoint = endpoint;
    job->name = name;
    job->score = score;
    job->submit = submit;
    job->unsent = unsent.get();
    CPending* raw = job.get();
    job->worker = std::thread([raw, limits = limits] {
        raw->reachable = Reachable(raw->url, limits, *raw);
        if (raw->reachable && !raw->Cancelled() && raw->unsent)
            SendEarlierScores(*raw, limits);
        // The record's POST and, when it is not taken, the plain submission share one request's
        // time.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.requestTimeoutMs);
        auto left = [deadline] {
            return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now())
                                         .count());
        };
        bool answered = false;
        if (raw->reachable && !raw->Cancelled() && !raw->record.empty()) {
            std::string text;
            CTransfer transfer;
            transfer.text = &text;
            transfer.timeoutMs = std::max(1L, left());
            const CURLcode result = Fetch(raw->recordUrl, transfer, limits, *raw, &raw->record);
            if (transfer.opened && transfer.status == 200) {
                raw->text = std::move(text);
                raw->opened = true;
                raw->reply = Classified(transfer, result);
                if (raw->reply == EServiceReply::kTable)
                    raw->rank = transfer.rank;
                answered = true;
            }
        }
        if (raw->reachable && !raw->Cancelled() && !answered && left() > 0) {
            CTransfer transfer;
            transfer.text = &raw->text;
            transfer.timeoutMs = left();
            const CURLcode result = Fetch(raw->url, transfer, limits, *raw);
            raw->opened = transfer.opened;
            raw->reply = Classified(transfer, result);
            if (raw->reply == EServiceReply::kTable)
                raw->rank = transfer.rank;
        }
        // Whatever kept the score from the table, it waits for the next request; a game that
        // ends in the middle of the request keeps it too.
        if (raw->submit && raw->unsent && WorthSendingLater(raw->reply) &&
            raw->unsent->Add(raw->name, raw->score))
            raw->kept = raw->score;
        raw->done.store(true, std::memory_order_release);
    });
    pending = std::move(job);
    return true;
}

std::optional<CHighscoreClient::CAnswer> CHighscoreClient::Poll()
{
    if (pending == nullptr || !pending->done.load(std::memory_order_acquire))
        return std::nullopt;
    pending->worker.join();
    const std::unique_ptr<CPending> job = std::move(pending);
    CAnswer answer;
    if (!job->reachable)
        answer.text = kNotAvailable;
    else if (job->opened)
        answer.text = std::move(job->text);
    answer.reply = job->reply;
    answer.keptScore = job->kept;
    answer.sentEarlier = job->sentEarlier;
    answer.rank = job->rank;
    return answer;
}

void CHighscoreClient::KeepUnsentScoresIn(const std::string& path)
{
    if (pending == nullptr)
        unsent = path.empty() ? nullptr : std::make_unique<CUnsentScores>(path);
}

void CHighscoreClient::Cancel()
{
    if (pending == nullptr)
        return;
    pending->Cancel();
    pending->worker.join();
    pending.reset();
}

CHighscoreClient::~CHighscoreClient()
{
    Cancel();
}
