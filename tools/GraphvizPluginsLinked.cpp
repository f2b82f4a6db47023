// A static Graphviz has no plugin files to load: the dot layout and the core renderers (DOT, SVG)
// are linked into the program and handed over by name.
#include <graphviz/gvplugin.h>

#include "GraphvizContext.h"

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

GVC_t* OpenGraphvizContext()
{
    static const lt_symlist_t kPlugins[] = {
        {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
        {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
        {nullptr, nullptr},
    };
    return gvContextPlugins(kPlugins, 0);
}
