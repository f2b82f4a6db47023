#include "Os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

const char kPathSeparator = '/';
const char* const kUserConfigVariable = "XDG_CONFIG_HOME";
const char* const kUserDataVariables = "HOME or XDG_DATA_HOME";

namespace {

std::string XdgFolder(const char* variable, const char* underHome)
{
    const char* set = std::getenv(variable);
    if (set && set[0] == '/')
        return set;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + underHome;
    return {};
}

std::vector<std::string> XdgNames(const char* variable, const char* underHome,
                                  const std::string& relative)
{
    return {std::string("$") + variable + "/" + relative,
            std::string("~") + underHome + "/" + relative};
}

}  // namespace

std::string UserConfigFolder()
{
    return XdgFolder(kUserConfigVariable, "/.config");
}

std::string UserDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::vector<std::string> UserConfigFileNames(const std::string& relative)
{
    return XdgNames(kUserConfigVariable, "/.config", relative);
}

std::vector<std::string> UserDataFileNames(const std::string& relative)
{
    return XdgNames("XDG_DATA_HOME", "/.local/share", relative);
}

void SetEnvironmentDefault(const char* name, const char* value)
{
    setenv(name, value, 0);
}

bool MakeParentFolders(const std::string& path)
{
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string dir = path.substr(0, i);
        struct stat info;
        if (mkdir(dir.c_str(), 0755) != 0 &&
            (errno != EEXIST || stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            return false;
    }
    return true;
}

int OpenNewTemporaryFile(std::string& pattern)
{
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // mkstemp makes the file private.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

bool CommitTemporaryFile(int fd, const std::string& from, const std::string& to)
{
    bool ok = fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(from.c_str(), to.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        errno = error;
        return false;
    }
    // The rename reaches the disk with its folder.
    const size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : to.substr(0, slash);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool LastWriteTime(const std::string& path, long long& time)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    time = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

void UseBinaryStandardStreams() {}

void OnStopSignals(void (*handler)(int))
{
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGHUP, handler);
}

std::string StopEventName(unsigned long)
{
    return {};
}

void WatchStopEvent(void (*)(int)) {}

void KeepProgramLog(const char*) {}

void ShowStartError(const std::string& reason)
{
    std::fprintf(stderr, "vornik: %s\n", reason.c_str());
}
