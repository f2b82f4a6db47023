// `vornik-patch play` and `vornik-patch midi-ports`.
#pragma once

#include <string>
#include <vector>

int Play(const std::vector<std::string>& args);
int ListMidiPorts(const std::vector<std::string>& args);
// The --help text of those commands, null for any other.
const char* PlayHelp(const std::string& command);
