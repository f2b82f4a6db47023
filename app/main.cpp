#include <SDL2/SDL.h>

#include "CGmStage.h"
#include "CWndSDL.h"
#include "Startup.h"

int main(int, char**)
{
    LimitSoftwareRasterizerThreads();
    CWndSDL window;
    window.title = "vornik";
    window.width = 376;
    window.height = 798;
    window.posX = 120;
    window.posY = 120;
    window.fullscreen = false;
    gScript.dataPath = gDataPath;

    auto* stage = new CGmStage(window);
    // Without the right to raise it the thread keeps its priority.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    window.Run();
    delete stage;
    return 0;
}
