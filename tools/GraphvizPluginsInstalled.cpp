// A shared Graphviz finds its plugins from the configuration it installed.
#include "GraphvizContext.h"

GVC_t* OpenGraphvizContext()
{
    return gvContext();
}
