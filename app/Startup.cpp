// One translation unit, so that the construction order is the order below.
#include "Startup.h"

#include "Platform.h"

std::string gDataPath = "../data/";
FrameClock gClock;
ScriptContext gScript;
const CVector4<float> gBlockColour3(0.0f, 0.0f, 0.0f, 1.0f);

void LimitSoftwareRasterizerThreads()
{
    SetEnvironmentDefault("LP_NUM_THREADS", "2");
}
