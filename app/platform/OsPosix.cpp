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

bool ReplaceFileContents(const std::string& path, const std::string& text, std::string& what)
{
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        what = "cannot create a temporary file";
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fchmod(fd, 0644) == 0 && ok;
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        what = "writing failed";
        return false;
    }
    return true;
}

int OpenNewTemporaryFile(std::string& pattern)
{
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return -1;
    // mkstemp makes the file private.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

void OnStopSignals(void (*handler)(int))
{
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGHUP, handler);
}

void KeepProgramLog(const char*) {}

void ShowStartError(const std::string& reason)
{
    std::fprintf(stderr, "vornik: %s\n", reason.c_str());
}
