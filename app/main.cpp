#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CGmStage.h"
#include "CWndSDL.h"
#include "Os.h"
#include "Startup.h"
#include "WindowFit.h"

namespace {

const char kUsage[] = "usage: vornik [--scale S]   (S from 0.25 to 8; default: fit the display)";

// The window's scale: --scale wins over VORNIK_SCALE; 0 chooses it for the display. A bad
// command line stops the program (exit status 2); a bad variable is reported and ignored.
bool ReadScale(int argc, char** argv, double& scale, int& status)
{
    scale = 0.0;
    std::string error;
    if (const char* env = std::getenv("VORNIK_SCALE"); env && *env) {
        if (!ParseScale(env, scale, error)) {
            std::fprintf(stderr, "vornik: VORNIK_SCALE ignored: %s\n", error.c_str());
            scale = 0.0;
        }
    }
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        const char* value = nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::printf("%s\n", kUsage);
            status = 0;
            return false;
        }
        if (std::strcmp(arg, "--scale") == 0) {
            if (k + 1 >= argc) {
                std::fprintf(stderr, "vornik: --scale needs a value; %s\n", kUsage);
                status = 2;
                return false;
            }
            value = argv[++k];
        } else if (std::strncmp(arg, "--scale=", 8) == 0) {
            value = arg + 8;
        } else {
            std::fprintf(stderr, "vornik: unknown argument '%s'; %s\n", arg, kUsage);
            status = 2;
            return false;
        }
        if (!ParseScale(value, scale, error)) {
            std::fprintf(stderr, "vornik: --scale: %s\n", error.c_str());
            status = 2;
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepProgramLog("vornik");
    double scale = 0.0;
    int status = 0;
    if (!ReadScale(argc, argv, scale, status))
        return status;
    LimitSoftwareRasterizerThreads();

    CWndSDL window;
    window.title = "vornik";
    window.width = 376;
    window.height = 798;
    window.posX = 120;
    window.posY = 120;
    window.fullscreen = false;
    window.scaleRequest = scale;
    gScript.dataPath = gDataPath;

    auto* stage = new CGmStage(window);
    // Without the right to raise it the thread keeps its priority.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    // A window that never opened says why; the exit status stays 0 all the same.
    if (!window.Run())
        ShowStartError(std::string("cannot open the game's OpenGL window: ") + SDL_GetError());
    delete stage;
    return 0;
}
