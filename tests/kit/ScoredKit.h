#pragma once

// Helpers for tests that talk to a real vornik-scored on loopback: start and stop the service,
// plain HTTP requests from a chosen loopback address, and a look into its database.

#include <sqlite3.h>

#include "ClosedPort.h"
#include "FakeService.h"
#include "KitSockets.h"
#include "Process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kit {

using Clock = std::chrono::steady_clock;

inline std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text. Start relies on this: before the first run
    // there is no log, and its length counts as 0.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One vornik-scored child process on 127.0.0.1 with its database and log in dir.
class CScored {
public:
    ~CScored() { Stop(); }

    bool Start(const std::string& dir_, std::vector<std::string> flags = {}, int port_ = 0)
    {
        dir = dir_;
        const std::string log = dir + "/scored.log";
        std::vector<std::string> args = {
            VORNIK_SCORED,         "--bind", "127.0.0.1",           "--port",
            std::to_string(port_), "--db",   dir + "/scores.sqlite"};
        args.insert(args.end(), flags.begin(), flags.end());
        // The service names its port on its first line; the log is appended across restarts.
        const std::size_t seen = ReadFile(log).size();
        if (!child.Start(args, {"", log, log, true}))
            return false;
        for (auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
            const std::string text = ReadFile(log).substr(seen);
            const std::size_t at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos) {
                port = std::atoi(text.c_str() + at + 23);
                return port > 0;
            }
            // A service that ended does not start any more.
            if (child.Ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // A polite end (SIGTERM, or what Windows has for it), a killed process if it does not end
    // within two seconds.
    void Stop() { child.StopWithin(std::chrono::seconds(2)); }
    void Crash() { child.Kill(); }

    int Port() const { return port; }
    int Pid() const { return child.Id(); }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string Database() const { return dir + "/scores.sqlite"; }

private:
    CProcess child;
    int port = 0;
    std::string dir;
};

struct CReply {
    int status = 0;  // 0: no answer
    std::string head;
    std::string body;
};

constexpr std::chrono::seconds kReplyLimit{5};

// A connected TCP socket from the loopback address `from`, with send and receive limits.
inline int Connect(int port, const char* from = "127.0.0.1",
                   std::chrono::seconds limitSeconds = kReplyLimit)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    SetSocketLimits(fd, limitSeconds);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        CloseSocket(fd);
        return -1;
    }
    return fd;
}

// Sends one raw request on a fresh connection and reads one answer (its Content-Length, or until
// the service closes the connection).
inline CReply Raw(int port, const std::string& request, const char* from = "127.0.0.1",
                  std::chrono::seconds limit = kReplyLimit)
{
    CReply reply;
    const int fd = Connect(port, from, limit);
    if (fd < 0)
        return reply;
    std::string all;
    std::size_t split = std::string::npos;
    std::size_t want = std::string::npos;
    if (SendAll(fd, request)) {
        char chunk[4096];
        for (ssize_t n; all.size() < want && all.size() < (1u << 20) &&
                        (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
            all.append(chunk, static_cast<std::size_t>(n));
            if (split == std::string::npos && (split = all.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t length = all.find("Content-Length: ");
                if (length != std::string::npos && length < split)
                    want = split + 4 + std::strtoul(all.c_str() + length + 16, nullptr, 10);
            }
        }
    }
    CloseSocket(fd);
    if (all.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos)
        return reply;
    reply.status = std::atoi(all.c_str() + 9);
    reply.head = all.substr(0, split + 2);
    reply.body = all.substr(split + 4);
    return reply;
}

inline CReply Get(int port, const std::string& target, const char* from = "127.0.0.1",
                  std::chrono::seconds limit = kReplyLimit)
{
    // Connection: close asks the service to hang up after answering, which ends the read in Raw
    // even without a Content-Length.
    return Raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
               from, limit);
}

struct CCut {
    std::size_t sent = 0;  // bytes the service took before it ended the connection
    std::string answer;  // everything it sent back
};

// Sends head, then unit again and again up to limit bytes, while reading whatever comes back.
inline CCut Pour(int port, const std::string& head, const std::string& unit, std::size_t limit)
{
    CCut cut;
    const int fd = Connect(port);
    if (fd < 0)
        return cut;
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;)
            cut.answer.append(chunk, static_cast<std::size_t>(n));
    });
    std::string block = head;
    while (block.size() < 64 * 1024)
        block += unit;
    for (bool first = true; cut.sent < limit; first = false) {
        const std::string& part = first ? block : block.substr(head.size());
        if (!SendAll(fd, part))
            break;
        cut.sent += part.size();
    }
    ShutdownSending(fd);
    reader.join();
    CloseSocket(fd);
    return cut;
}

// Runs SQL on the service's database from outside, as another program (or an operator) would.
inline bool ExecSql(const std::string& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database is an error and no empty file appears.
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        // Waits up to five seconds for a lock the service may hold before reporting failure.
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

// The rows of the service's database, "name score" each, in insertion order.
inline std::vector<std::string> StoredRows(const std::string& database)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, score FROM scores ORDER BY id", -1, &select, nullptr);
        // If the statement cannot be prepared, for example because the table does not exist,
        // select stays null and the result is empty.
        while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            rows.push_back(std::string(name != nullptr ? name : "") + " " +
                           std::to_string(sqlite3_column_int64(select, 1)));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

}  // namespace kit
