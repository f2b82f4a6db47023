// The process-wide objects that exist before the entry point, in their construction order.
#pragma once

#include <string>

#include "CVector4.h"
#include "Clock.h"
#include "ScriptContext.h"

extern std::string gDataPath;
extern FrameClock gClock;
extern ScriptContext gScript;
// Block colour 3 of the board's colour table, defined but never given to a cell.
extern const CVector4<float> gBlockColour3;
