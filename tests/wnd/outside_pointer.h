// Moves the pointer through a connection of its own, as another program or a device would:
// nothing of it reaches the window's SDL state but the events the server sends.
#pragma once

void WarpPointerFromOutside(int x, int y);
