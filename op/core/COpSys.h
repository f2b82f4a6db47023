#pragma once

// What the quit input does. The game leaves at once with status 0; a tool that renders a patch
// may instead finish what it has written.
using QuitHandler = void (*)();
extern QuitHandler gOpQuitHandler;
