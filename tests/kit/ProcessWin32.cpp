#include "Process.h"

#include "Os.h"

#include <windows.h>

#include <cwctype>
#include <mutex>

namespace kit {

namespace {

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime's parser reads it back: quoted, a run of backslashes doubled
// where a quote follows it, a quote escaped.
void AppendArgument(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t k = 0;; ++k) {
        std::size_t slashes = 0;
        while (k < arg.size() && arg[k] == L'\\') {
            ++k;
            ++slashes;
        }
        if (k == arg.size()) {
            line.append(2 * slashes, L'\\');
            break;
        }
        if (arg[k] == L'"')
            line.append(2 * slashes + 1, L'\\');
        else
            line.append(slashes, L'\\');
        line += arg[k];
    }
    line += L'"';
}

bool SameName(const std::wstring& setting, const std::wstring& name)
{
    if (setting.size() <= name.size() || setting[name.size()] != L'=')
        return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (std::towupper(setting[k]) != std::towupper(name[k]))
            return false;
    return true;
}

// This process's environment with the additions, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const CEnvironment& environment)
{
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* v = strings; *v != L'\0'; v += std::wcslen(v) + 1) {
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || SameName(v, Wide(name));
        if (!replaced)
            block.append(v).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : environment)
        block.append(Wide(name + "=" + value)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

HANDLE Open(const std::string& path, bool write, bool append, SECURITY_ATTRIBUTES& inherit)
{
    const std::wstring name = path.empty() ? L"NUL" : Wide(path);
    if (!write)
        return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return CreateFileW(name.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       append || path.empty() ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Children inherit every inheritable handle open at their start: one start at a time, so that
// no child holds another's files.
std::mutex starting;

// What a killed child's status reads, as a SIGKILL's does on POSIX.
constexpr UINT kKilledStatus = 128 + 9;

}  // namespace

CProcess::~CProcess()
{
    Kill();
}

bool CProcess::Start(const std::vector<std::string>& args, const CStreams& streams,
                     const CEnvironment& environment)
{
    if (args.empty() || handle != nullptr)
        return false;
    std::wstring line;
    for (const std::string& a : args)
        AppendArgument(line, Wide(a));
    std::wstring block = EnvironmentBlock(environment);

    std::lock_guard<std::mutex> lock(starting);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in = Open(streams.in, false, false, inherit);
    HANDLE out = Open(streams.out, true, streams.append, inherit);
    HANDLE err =
        streams.err == streams.out ? out : Open(streams.err, true, streams.append, inherit);
    bool started = false;
    PROCESS_INFORMATION info{};
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        // A group of its own, so that a break event reaches the child and not this process.
        // wine, busy with other starts, now and then fails one with an internal error that
        // the next attempt does not meet.
        for (int attempt = 0; !started && attempt < 5; ++attempt) {
            if (attempt > 0)
                Sleep(50);
            started = CreateProcessW(Wide(args[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                                     block.data(), nullptr, &startup, &info);
            if (!started && GetLastError() != ERROR_INTERNAL_ERROR)
                break;
        }
    }
    const DWORD failure = GetLastError();
    for (HANDLE h : {in, out, err == out ? INVALID_HANDLE_VALUE : err})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (!started) {
        const std::string unopened = in == INVALID_HANDLE_VALUE    ? streams.in
                                     : out == INVALID_HANDLE_VALUE ? streams.out
                                     : err == INVALID_HANDLE_VALUE ? streams.err
                                                                   : std::string();
        error = "cannot start " + args[0] + (unopened.empty() ? "" : ": cannot open " + unopened) +
                " (error " + std::to_string(failure) + ")";
        return false;
    }
    CloseHandle(info.hThread);
    handle = info.hProcess;
    id = info.dwProcessId;
    status = -1;
    return true;
}

bool CProcess::Wait(std::chrono::milliseconds limit)
{
    if (handle == nullptr)
        return true;
    if (WaitForSingleObject(handle, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    status = static_cast<int>(code);
    CloseHandle(handle);
    handle = nullptr;
    id = -1;
    return true;
}

void CProcess::Stop()
{
    if (handle == nullptr)
        return;
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE,
                              StopEventName(static_cast<unsigned long>(id)).c_str());
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
        return;
    }
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(id));
}

void CProcess::Interrupt()
{
    Stop();
}

void CProcess::StopWithin(std::chrono::milliseconds limit)
{
    Stop();
    if (!Wait(limit))
        Kill();
}

void CProcess::Kill()
{
    if (handle == nullptr)
        return;
    TerminateProcess(handle, kKilledStatus);
    Wait(std::chrono::milliseconds(INFINITE));
}

int CurrentProcessId()
{
    return static_cast<int>(GetCurrentProcessId());
}

bool IsSuperuser()
{
    return false;
}

int CProcess::Id() const
{
    return static_cast<int>(id);
}

}  // namespace kit
