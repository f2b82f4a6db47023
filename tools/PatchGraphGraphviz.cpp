// The patch's picture drawn by Graphviz: DOT, SVG or PNG.
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PatchGraph.h"
#include "core/COpSys.h"

namespace {

void Set(void* object, const char* name, const std::string& value)
{
    agsafeset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()),
              const_cast<char*>(""));
}

struct CGraphviz {
    GVC_t* context = nullptr;
    Agraph_t* graph = nullptr;
    bool laidOut = false;

    ~CGraphviz()
    {
        if (laidOut)
            gvFreeLayout(context, graph);
        if (graph)
            agclose(graph);
        if (context)
            gvFreeContext(context);
    }
};

}  // namespace

bool WritePatchGraph(const COpGraph& graph, const CPatchGraph& picture, const std::string& file,
                     std::string& error)
{
    const char* format = PatchGraphFormat(file);

    // Graphviz's own warnings (a missing font, say) are not the user's errors.
    agseterr(AGMAX);
    CGraphviz gv;
    gv.graph = agopen(const_cast<char*>("patch"), Agdirected, nullptr);
    Agraph_t* g = gv.graph;
    const CPatchDot dot = DescribePatchGraph(graph, picture);
    for (const auto& [name, value] : dot.graph)
        Set(g, name.c_str(), value);
    for (const auto& [name, value] : dot.nodeDefaults)
        agattr(g, AGNODE, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    for (const auto& [name, value] : dot.edgeDefaults)
        agattr(g, AGEDGE, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    std::vector<Agnode_t*> nodes;
    for (const CPatchDotNode& n : dot.nodes) {
        Agnode_t* node = agnode(g, const_cast<char*>(n.name.c_str()), 1);
        for (const auto& [name, value] : n.attrs)
            Set(node, name.c_str(), value);
        nodes.push_back(node);
    }
    if (!dot.lastRank.empty()) {
        Agraph_t* taps = agsubg(g, const_cast<char*>("taps"), 1);
        Set(taps, "rank", "max");
        for (size_t k : dot.lastRank)
            agsubnode(taps, nodes[k], 1);
    }
    for (const CPatchDotEdge& e : dot.edges) {
        Agedge_t* edge = agedge(g, nodes[e.source], nodes[e.reader], nullptr, 1);
        for (const auto& [name, value] : e.attrs)
            Set(edge, name.c_str(), value);
    }

    if (file.empty() || file == "-") {
        if (agwrite(g, stdout) == EOF || std::fflush(stdout) != 0) {
            error = "cannot write the output";
            return false;
        }
        return true;
    }

    // Written beside the target and renamed at the end, so a failed write leaves no file.
    std::string temporary = file + ".partial-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write '" + file + "': " + std::strerror(errno);
        return false;
    }
    close(fd);
    bool written = false;
    if (format) {
        gv.context = gvContext();
        gv.laidOut = gvLayout(gv.context, g, "dot") == 0;
        written = gv.laidOut && gvRenderFilename(gv.context, g, format, temporary.c_str()) == 0;
    } else if (FILE* out = std::fopen(temporary.c_str(), "w")) {
        written = agwrite(g, out) != EOF;
        written = std::fclose(out) == 0 && written;
    }
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        error = "cannot write '" + file + "'";
        return false;
    }
    // mkstemp makes the file private; the result gets the mode any new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(file.c_str(), 0666 & ~mask);
    return true;
}
