// Where the patch's picture finds Graphviz's layout and renderers.
#pragma once

#include <graphviz/gvc.h>

// A Graphviz context with the plugins this build of vornik-patch has: those installed beside a
// shared Graphviz, or those linked into the program with a static one.
GVC_t* OpenGraphvizContext();
