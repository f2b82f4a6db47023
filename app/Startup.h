// The process-wide objects that exist before the entry point, in their construction order.
#pragma once

#include <string>

#include "CVector4.h"
#include "Clock.h"
#include "ScriptContext.h"

// The data folder. Nothing reads it, every resource being built in; it is kept as the first of
// the start-up's objects, a part of the program's make-up rather than dead code to remove.
extern std::string gDataPath;
extern FrameClock gClock;
// The script state with its colour tables. No script runs; it is kept for the same reason, and
// its tests check what it holds.
extern ScriptContext gScript;
// Block colour 3 of the board's colour table, defined but never given to a cell.
inline constexpr CVector4<float> gBlockColour3(0.0f, 0.0f, 0.0f, 1.0f);

// Mesa's software rasteriser starts a thread per core and wakes them all every frame, which costs
// more than it saves on a window the game's size: two are plenty. Only when the user has not
// chosen; hardware drivers ignore the setting. Before the first window.
void LimitSoftwareRasterizerThreads();
