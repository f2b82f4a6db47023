// The few things the desktops do differently, each behind one function.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The user's settings folder: $XDG_CONFIG_HOME, else ~/.config; %APPDATA% on Windows. Empty
// when the environment names none.
std::string UserConfigFolder();
// The environment variable that names the settings folder, for whoever starts the programs with
// a folder of its own.
extern const char* const kUserConfigVariable;
// The user's data folder: $XDG_DATA_HOME, else ~/.local/share; %LOCALAPPDATA% on Windows.
std::string UserDataFolder();
// The folder separator of paths built from those.
extern const char kPathSeparator;

// How a help text names a file in the settings or the data folder: its names in the order the
// program tries them, written as the platform's users write them ("$XDG_DATA_HOME/vornik/x",
// then "~/.local/share/vornik/x"; "%LOCALAPPDATA%\vornik\x" on Windows). relative separates
// its folders with '/'.
std::vector<std::string> UserConfigFileNames(const std::string& relative);
std::vector<std::string> UserDataFileNames(const std::string& relative);
// The environment variables the data folder comes from, for a message that none names one.
extern const char* const kUserDataVariables;

// Sets an environment variable unless it is set already.
void SetEnvironmentDefault(const char* name, const char* value);

// Creates the folders above the last component of path; true when they exist afterwards.
bool MakeParentFolders(const std::string& path);

// Replaces path's contents by text in one step through a CFileReplacement (below). False with
// what set (and errno) when it cannot; the old file is then untouched.
bool ReplaceFileContents(const std::string& path, const std::string& text, std::string& what);

// A new file's contents, written beside path under a name of its own and put in path's place
// only when complete: flushed to the disk and renamed over path, so a crash leaves the old file
// or the new one, never a part. What is not committed is removed when the object goes.
class CFileReplacement {
public:
    explicit CFileReplacement(std::string path) : path(std::move(path)) {}
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;
    ~CFileReplacement() { Abandon(); }

    // Makes the new file beside the target, with the access any new file would get; false,
    // errno set, when it cannot.
    bool Open();
    // Writes all of text to the new file; false, errno set, when it cannot.
    bool Write(const std::string& text);
    // The open file, for what writes it otherwise (it stays this object's to close), and its
    // name.
    int Descriptor() const { return fd; }
    const std::string& TemporaryPath() const { return temporary; }
    const std::string& Path() const { return path; }
    // Flushes the new file to the disk, closes it and renames it over the target; false, errno
    // set, when a step fails, and then nothing is left beside the target.
    bool Commit();
    void Abandon();

private:
    std::string path, temporary;
    int fd = -1;
};

// The time of a file's last change in the file system's own steps (nanoseconds on Linux, 100 ns
// on Windows, where the C library's and std::filesystem's times have whole seconds); false when
// the file cannot be looked at.
bool LastWriteTime(const std::string& path, long long& time);

// Standard input and output carry bytes as they are, as on POSIX: without it, Windows turns every
// newline written there into CR LF. For a tool whose output is data.
void UseBinaryStandardStreams();

// Creates and opens a new file named pattern with its last six characters ("XXXXXX") replaced,
// with the access any new file would get; -1, errno set, when it cannot.
int OpenNewTemporaryFile(std::string& pattern);
// Flushes the open file fd to the disk and closes it, then renames from over to in one step;
// the rename itself is on the disk when it returns true. Whatever fails, fd is closed; errno
// says why.
bool CommitTemporaryFile(int fd, const std::string& from, const std::string& to);
// Calls handler, from a signal handler, on an interrupt, a termination request or a lost
// terminal.
void OnStopSignals(void (*handler)(int));
// Windows has no termination request that one program can send another (its console events
// reach only the programs of one console). There a program also stops when another sets the
// event named by StopEventName(its process id); WatchStopEvent calls handler(SIGTERM), from a
// thread of its own, when that happens. Both do nothing elsewhere.
std::string StopEventName(unsigned long processId);
void WatchStopEvent(void (*handler)(int));

// A desktop program's messages: on Windows, where a program without a console has no stderr to
// read, what it writes there goes to the log file in the user's data folder as well. Once, at
// the start of main.
void KeepProgramLog(const char* program);
// A fatal error at the start, on stderr; on Windows also in a message box.
void ShowStartError(const std::string& reason);
