// One translation unit, so that the construction order is the order below.
#include "Startup.h"

#include "Os.h"

std::string gDataPath = "../data/";
FrameClock gClock;
ScriptContext gScript;

void LimitSoftwareRasterizerThreads()
{
    SetEnvironmentDefault("LP_NUM_THREADS", "2");
}
