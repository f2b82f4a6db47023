// What `vornik-patch play` asks of the operating system beyond SDL and RtMidi; one file per
// platform.
#pragma once

#include <string>

// Whether standard output is a terminal, where the status line is rewritten in place.
bool StdoutIsTerminal();
// The width of that terminal in characters, 0 when unknown.
int TerminalColumns();

// Runs this program's own `check` on the patch file in a child process and returns whether the
// file loads; otherwise errors holds what check printed. The engine holds one graph per process,
// so a text can only be tried without giving up the graph that plays in a process of its own.
bool CheckPatchFileApart(const std::string& path, std::string& errors);

// Sends Ctrl-C and the other requests to end the program to handler, and keeps SDL from
// taking them first.
void CatchInterrupts(void (*handler)(int));
