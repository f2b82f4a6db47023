#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace kit {

namespace {

int StatusOf(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

CProcess::~CProcess()
{
    Kill();
}

bool CProcess::Start(const std::vector<std::string>& args, const CStreams& streams,
                     const CEnvironment& environment)
{
    if (args.empty() || id > 0)
        return false;
    // Everything the child gets is made here, before the spawn: nothing runs between its fork
    // and its exec.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string setting = *v;
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || setting.rfind(name + "=", 0) == 0;
        if (!replaced)
            variables.push_back(setting);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& v : variables)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    const int writing = O_WRONLY | O_CREAT | (streams.append ? O_APPEND : O_TRUNC);
    const std::string in = streams.in.empty() ? "/dev/null" : streams.in;
    const std::string out = streams.out.empty() ? "/dev/null" : streams.out;
    const std::string err = streams.err.empty() ? "/dev/null" : streams.err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), writing, 0600);
    if (err == out)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), writing, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(failed);
        return false;
    }
    id = pid;
    status = -1;
    return true;
}

bool CProcess::Wait(std::chrono::milliseconds limit)
{
    if (id <= 0)
        return true;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        if (waitpid(static_cast<pid_t>(id), &raw, WNOHANG) == static_cast<pid_t>(id)) {
            status = StatusOf(raw);
            id = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CProcess::Stop()
{
    if (id > 0)
        kill(static_cast<pid_t>(id), SIGTERM);
}

void CProcess::Interrupt()
{
    if (id > 0)
        kill(static_cast<pid_t>(id), SIGINT);
}

void CProcess::StopWithin(std::chrono::milliseconds limit)
{
    Stop();
    if (!Wait(limit))
        Kill();
}

void CProcess::Kill()
{
    if (id <= 0)
        return;
    kill(static_cast<pid_t>(id), SIGKILL);
    int raw = 0;
    waitpid(static_cast<pid_t>(id), &raw, 0);
    status = StatusOf(raw);
    id = -1;
}

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

bool IsSuperuser()
{
    return geteuid() == 0;
}

int CProcess::Id() const
{
    return static_cast<int>(id);
}

}  // namespace kit
