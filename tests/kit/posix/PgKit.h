#pragma once

// A PostgreSQL server of the test's own: a new cluster in a temporary folder, reached only
// through a Unix socket in that folder, stopped and removed with its holder. As root the server
// runs as the unprivileged user nobody, as PostgreSQL requires.

#include "ScoredKit.h"

#include <libpq-fe.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kit {

// The folder of initdb and pg_ctl: on PATH, else the newest of Debian's versions; empty if none.
inline std::string PostgresBinaries()
{
    const char* path = std::getenv("PATH");
    const std::string paths = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= paths.size();) {
        const std::size_t end = std::min(paths.find(':', start), paths.size());
        const std::string dir = paths.substr(start, end - start);
        if (!dir.empty() && access((dir + "/initdb").c_str(), X_OK) == 0 &&
            access((dir + "/pg_ctl").c_str(), X_OK) == 0)
            return dir;
        start = end + 1;
    }
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& version :
         std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
        const std::string dir = version.path().string() + "/bin";
        if (access((dir + "/initdb").c_str(), X_OK) == 0 &&
            access((dir + "/pg_ctl").c_str(), X_OK) == 0)
            found.push_back(dir);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return std::atoi(a.c_str() + 20) < std::atoi(b.c_str() + 20);
    });
    return found.empty() ? std::string() : found.back();
}

class CPostgres {
public:
    ~CPostgres()
    {
        Stop("immediate");
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // A new cluster, started; false with the reason in error.
    bool Start(std::string& error)
    {
        bin = PostgresBinaries();
        if (bin.empty()) {
            error = "no PostgreSQL server binaries (initdb, pg_ctl) found";
            return false;
        }
        dir = TempDir();
        if (dir.empty()) {
            error = "no temporary folder";
            return false;
        }
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr || chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                error = "cannot give the folder to the user nobody";
                return false;
            }
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        if (Run({bin + "/initdb", "-D", dir + "/data", "-U", "vornik", "--auth=trust",
                 "--encoding=UTF8", "--locale=C", "--no-sync"}) != 0) {
            error = "initdb failed: " + ReadFile(dir + "/run.log");
            return false;
        }
        if (!StartAgain()) {
            error = "the server did not start: " + ReadFile(dir + "/server.log");
            return false;
        }
        return true;
    }

    bool StartAgain()
    {
        return Run({bin + "/pg_ctl", "-D", dir + "/data", "-l", dir + "/server.log", "-w", "-t",
                    "30", "-o", "-c listen_addresses= -k " + dir + " -p 5432", "start"}) == 0;
    }

    // mode: smart, fast or immediate (a crash: the restart recovers from the log).
    bool Stop(const std::string& mode = "fast")
    {
        if (dir.empty() || bin.empty())
            return false;
        return Run({bin + "/pg_ctl", "-D", dir + "/data", "-m", mode, "-w", "stop"}) == 0;
    }

    std::string Url(const std::string& database) const
    {
        return "postgresql:///" + database + "?host=" + dir + "&port=5432&user=vornik";
    }

    // A new empty database; its connection string.
    std::string NewDatabase()
    {
        const std::string name = "scores" + std::to_string(++databases);
        return Exec("CREATE DATABASE " + name) ? Url(name) : std::string();
    }

    bool Exec(const std::string& sql, const std::string& url = {}) const
    {
        PGconn* conn = PQconnectdb((url.empty() ? Url("postgres") : url).c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        const bool ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        PQfinish(conn);
        return ok;
    }

    // The rows of a query, each row's fields joined by a space.
    static std::vector<std::string> Rows(const std::string& url, const std::string& sql)
    {
        std::vector<std::string> rows;
        PGconn* conn = PQconnectdb(url.c_str());
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
            for (int r = 0; r < PQntuples(result); ++r) {
                std::string row;
                for (int f = 0; f < PQnfields(result); ++f)
                    row += (f == 0 ? "" : " ") + std::string(PQgetvalue(result, r, f));
                rows.push_back(row);
            }
        }
        PQclear(result);
        PQfinish(conn);
        return rows;
    }

private:
    int Run(std::vector<std::string> args) const
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = dir + "/run.log";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                if (uid != 0 && fchown(fd, uid, gid) != 0)
                    _exit(125);
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (uid != 0 && (setgid(gid) != 0 || setuid(uid) != 0))
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin;
    std::string dir;
    uid_t uid = 0;
    gid_t gid = 0;
    int databases = 0;
};

}  // namespace kit
