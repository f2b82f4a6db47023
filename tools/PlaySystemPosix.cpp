#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "PlaySystem.h"

extern char** environ;

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

void CatchInterrupts(void (*handler)(int))
{
    // SDL would otherwise turn them into events of a queue that nobody reads.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGHUP, handler);
}

int TerminalColumns()
{
    winsize size = {};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool CheckPatchFileApart(const std::string& path, std::string& errors)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        errors = std::string("vornik-patch: cannot check '") + path + "': " + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // Passed as an argument, never through a shell: any file name is safe.
    char self[] = "/proc/self/exe";
    std::string pathArg = path;
    char name[] = "vornik-patch", command[] = "check";
    char* argv[] = {name, command, pathArg.data(), nullptr};
    pid_t child = -1;
    int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        errors =
            std::string("vornik-patch: cannot check '") + path + "': " + std::strerror(spawned);
        return false;
    }
    errors.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (errors.size() < 65536)
            errors.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    while (!errors.empty() && errors.back() == '\n')
        errors.pop_back();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
