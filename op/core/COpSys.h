#pragma once

// What the quit input does. The game leaves at once with status 0; a tool that renders a patch
// may instead finish what it has written.
using QuitHandler = void (*)();
// A member of the engine state (core/COpGraph.h); by default it ends the program.
extern QuitHandler& gOpQuitHandler;
