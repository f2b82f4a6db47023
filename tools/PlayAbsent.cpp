// The engine-only build has no sound output: play and midi-ports say so.
#include <cstdio>

#include "PatchPlay.h"
#include "PatchTool.h"

int Play(const std::vector<std::string>&)
{
    std::fprintf(stderr,
                 "vornik-patch: play is not part of this build (it needs the audio "
                 "output, left out of an engine-only build)\n");
    return kExitUsage;
}

int ListMidiPorts(const std::vector<std::string>& args)
{
    return Play(args);
}

const char* PlayHelp(const std::string& command)
{
    if (command != "play" && command != "midi-ports")
        return nullptr;
    return "vornik-patch: play and midi-ports are not part of this build (they need the audio\n"
           "output, left out of an engine-only build)\n";
}
