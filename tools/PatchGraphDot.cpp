// Where Graphviz is not built (Windows) the patch's picture is not drawn.
#include "PatchGraph.h"

bool WritePatchGraph(const COpGraph&, const CPatchGraph&, const std::string&, std::string& error)
{
    error = "this build of vornik-patch draws no graphs (it is built without Graphviz)";
    return false;
}
