// The programs run with UTF-8 as their code page (declared in their manifests), so the narrow
// Windows calls below and the C library's take the same UTF-8 paths as on Linux.
#include "Os.h"

#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

const char kPathSeparator = '\\';
const char* const kUserConfigVariable = "APPDATA";
const char* const kUserDataVariables = "LOCALAPPDATA";

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] ? value : "";
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::vector<std::string> FolderNames(const char* variable, std::string relative)
{
    for (char& c : relative)
        if (c == '/')
            c = kPathSeparator;
    return {std::string("%") + variable + "%" + kPathSeparator + relative};
}

// What the program writes on stderr, copied to the log file by a thread of its own while the
// console (or the pipe of whoever started it) still gets it.
struct CLogTee {
    int logFd = -1;
    int consoleFd = -1;
    int pipeWrite = -1;
    std::thread copier;
};
CLogTee gTee;

void StopTee()
{
    std::fflush(stderr);
    _close(2);
    _close(gTee.pipeWrite);
    if (gTee.copier.joinable())
        gTee.copier.join();
}

}  // namespace

std::string UserConfigFolder()
{
    return Variable(kUserConfigVariable);
}

std::string UserDataFolder()
{
    return Variable("LOCALAPPDATA");
}

std::vector<std::string> UserConfigFileNames(const std::string& relative)
{
    return FolderNames(kUserConfigVariable, relative);
}

std::vector<std::string> UserDataFileNames(const std::string& relative)
{
    return FolderNames("LOCALAPPDATA", relative);
}

void SetEnvironmentDefault(const char* name, const char* value)
{
    if (Variable(name).empty())
        _putenv_s(name, value);
}

bool MakeParentFolders(const std::string& path)
{
    // Past the drive ("C:\") or the server and share ("\\host\share\") of the path.
    size_t start = 1;
    if (path.size() >= 2 && path[1] == ':')
        start = 3;
    else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
        start = path.find_first_of("\\/", path.find_first_of("\\/", 2) + 1) + 1;
    for (size_t i = start; i > 0 && i < path.size(); ++i) {
        if (!IsSeparator(path[i]))
            continue;
        std::string dir = path.substr(0, i);
        const DWORD attributes = GetFileAttributesA(dir.c_str());
        if (_mkdir(dir.c_str()) != 0 && (errno != EEXIST || attributes == INVALID_FILE_ATTRIBUTES ||
                                         !(attributes & FILE_ATTRIBUTE_DIRECTORY)))
            return false;
    }
    return true;
}

bool LastWriteTime(const std::string& path, long long& time)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    time = static_cast<long long>(
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    return true;
}

void UseBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

int OpenNewTemporaryFile(std::string& pattern)
{
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0)
        return -1;
    // Shared for deletion: a program stopped while it writes the file can still remove it.
    HANDLE file = CreateFileA(pattern.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_ACCESS_DENIED: errno = EACCES; break;
        default: errno = EIO;
        }
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

bool CommitTemporaryFile(int fd, const std::string& from, const std::string& to)
{
    bool ok = _commit(fd) == 0;
    int error = errno;
    if (_close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // One rename that replaces the old file; WRITE_THROUGH returns only when it is on the disk.
    if (ok && !MoveFileExA(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    errno = error;
    return ok;
}

namespace {

std::atomic<void (*)(int)> gStopHandler{nullptr};

}  // namespace

void OnStopSignals(void (*handler)(int))
{
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGBREAK, handler);
    WatchStopEvent(handler);
}

std::string StopEventName(unsigned long processId)
{
    // In the session's own namespace: only the user's own programs can open it.
    return "Local\\vornik-stop-" + std::to_string(processId);
}

void WatchStopEvent(void (*handler)(int))
{
    // The latest handler is called; one thread watches for the life of the program.
    if (gStopHandler.exchange(handler) != nullptr)
        return;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, StopEventName(GetCurrentProcessId()).c_str());
    if (event == nullptr)
        return;
    std::thread([event] {
        if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0)
            gStopHandler.load()(SIGTERM);
    }).detach();
}

void KeepProgramLog(const char* program)
{
    const std::string folder = UserDataFolder();
    if (folder.empty())
        return;
    const std::string log = folder + "\\vornik\\" + program + ".log";
    if (!MakeParentFolders(log))
        return;
    // A program started without a console has no stderr: the log file becomes it.
    if (_fileno(stderr) < 0 || _get_osfhandle(_fileno(stderr)) < 0) {
        if (std::freopen(log.c_str(), "w", stderr))
            std::setvbuf(stderr, nullptr, _IONBF, 0);
        return;
    }
    gTee.logFd = _open(log.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
    int pipe[2];
    if (gTee.logFd < 0 || _pipe(pipe, 4096, _O_BINARY) != 0)
        return;
    std::fflush(stderr);
    gTee.consoleFd = _dup(2);
    gTee.pipeWrite = pipe[1];
    _dup2(pipe[1], 2);
    const int readFd = pipe[0];
    gTee.copier = std::thread([readFd] {
        char buffer[4096];
        int n = 0;
        while ((n = _read(readFd, buffer, sizeof buffer)) > 0) {
            _write(gTee.consoleFd, buffer, static_cast<unsigned>(n));
            _write(gTee.logFd, buffer, static_cast<unsigned>(n));
        }
        _close(readFd);
        _close(gTee.logFd);
    });
    std::atexit(&StopTee);
}

void ShowStartError(const std::string& reason)
{
    std::fprintf(stderr, "vornik: %s\n", reason.c_str());
    MessageBoxA(nullptr, reason.c_str(), "VORNIK", MB_OK | MB_ICONERROR);
}
