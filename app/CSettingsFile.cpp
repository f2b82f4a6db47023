#include "CSettingsFile.h"

#include <cstdio>

#include "FileAccess.h"

namespace {

// Every part of a message that comes from outside (a path, an error that names one) is escaped
// by its caller.
void Say(const std::string& message)
{
    std::fprintf(stderr, "vornik: %s\n", message.c_str());
}

}  // namespace

CSettingsFile::CSettingsFile(std::string path_, Writer writer_)
    : path(std::move(path_)), writer(writer_ ? std::move(writer_) : Writer(FileAccess::Replace))
{
}

CSettingsFile::~CSettingsFile()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

CSettings CSettingsFile::Load()
{
    saves = false;
    if (path.empty())
        return {};
    // One byte past the limit tells a file that is longer from one that just fits.
    const FileAccess::ReadResult file = FileAccess::ReadRegular(path, kReadMax + 1);
    const std::string shown = CSettings::EscapedPath(path);
    const std::string notSaved = "; using the defaults, and this session's settings are not saved";
    switch (file.status) {
    case FileAccess::ReadResult::MISSING:
        saves = true;
        Say("no settings in " + shown + " yet; using the defaults");
        return {};
    case FileAccess::ReadResult::NOT_REGULAR:
        Say(shown + " " + file.problem + ", not a settings file" + notSaved);
        return {};
    case FileAccess::ReadResult::FAILED:
        Say("cannot read " + shown + " (" + file.problem + ")" + notSaved);
        return {};
    case FileAccess::ReadResult::READ: break;
    }
    saves = true;
    std::string text = file.text;
    const bool cut = text.size() > kReadMax;
    if (cut) {
        // The last line read may be the start of a longer one.
        text.resize(kReadMax);
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        Say(shown + " is longer than settings can be; only its first " +
            std::to_string(kReadMax / 1024) + " KiB are read");
    }
    std::string problem;
    CSettings settings = CSettings::Parse(text, problem);
    if (!problem.empty() && !(cut && text.empty()))
        Say(shown + ": " + problem + "; the rest uses the defaults");
    return settings;
}

void CSettingsFile::Save(const CSettings& settings)
{
    if (!saves)
        return;
    std::string text = settings.Format();
    {
        std::lock_guard lock(mutex);
        pending = std::move(text);
        if (!thread.joinable())
            thread = std::thread(&CSettingsFile::Run, this);
    }
    changed.notify_all();
}

void CSettingsFile::Flush()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !pending && !writing; });
}

void CSettingsFile::Run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return pending || stopping; });
        if (!pending)
            return;
        std::string text = std::move(*pending);
        pending.reset();
        if (text == written) {
            changed.notify_all();
            continue;
        }
        writing = true;
        lock.unlock();
        std::string problem;
        const bool ok = writer(path, text, problem);
        lock.lock();
        writing = false;
        if (ok) {
            written = text;
            lastProblem.clear();
        } else if (problem != lastProblem) {
            lastProblem = problem;
            Say("cannot save the settings: " + CSettings::EscapedPath(problem));
        }
        changed.notify_all();
    }
}
