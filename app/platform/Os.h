// The few things the desktops do differently, each behind one function.
#pragma once

#include <string>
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

// Replaces path's contents by text in one step: written to a temporary file beside it, flushed to
// the disk, then put in its place, so a crash leaves the old file or the new one, never a part.
// False with what set (and errno) when it cannot; the old file is then untouched.
bool ReplaceFileContents(const std::string& path, const std::string& text, std::string& what);

// Creates and opens a new file named pattern with its last six characters ("XXXXXX") replaced,
// with the access any new file would get; -1, errno set, when it cannot.
int OpenNewTemporaryFile(std::string& pattern);
// Calls handler, from a signal handler, on an interrupt, a termination request or a lost
// terminal.
void OnStopSignals(void (*handler)(int));

// A desktop program's messages: on Windows, where a program without a console has no stderr to
// read, what it writes there goes to the log file in the user's data folder as well. Once, at
// the start of main.
void KeepProgramLog(const char* program);
// A fatal error at the start, on stderr; on Windows also in a message box.
void ShowStartError(const std::string& reason);
