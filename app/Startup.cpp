// One translation unit, so that the construction order is the order below.
#include "Startup.h"

#include <cstdlib>

std::string gDataPath = "../data/";
FrameClock gClock;
ScriptContext gScript;

void LimitSoftwareRasterizerThreads()
{
    setenv("LP_NUM_THREADS", "2", 0);
}
