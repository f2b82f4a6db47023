// Where Graphviz is not built (Windows) the picture is written as DOT text, for Graphviz
// elsewhere to draw; SVG and PNG need Graphviz itself.
#include <cstdio>

#include "PatchGraph.h"
#include "Os.h"

namespace {

std::string Quoted(const std::string& text)
{
    // Backslashes stay: they are the labels' own escapes (\n), doubled where the text had one.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string List(const CDotAttrs& attrs)
{
    std::string out;
    for (const auto& [name, value] : attrs)
        out += (out.empty() ? "" : ", ") + name + "=" + Quoted(value);
    return "[" + out + "]";
}

std::string FormatDot(const CPatchDot& dot)
{
    std::string out = "digraph patch {\n";
    for (const auto& [name, value] : dot.graph)
        out += "\t" + name + "=" + Quoted(value) + ";\n";
    out += "\tnode " + List(dot.nodeDefaults) + ";\n";
    out += "\tedge " + List(dot.edgeDefaults) + ";\n";
    for (const CPatchDotNode& node : dot.nodes)
        out += "\t" + Quoted(node.name) + " " + List(node.attrs) + ";\n";
    if (!dot.lastRank.empty()) {
        out += "\tsubgraph taps {\n\t\trank=max;\n";
        for (size_t k : dot.lastRank)
            out += "\t\t" + Quoted(dot.nodes[k].name) + ";\n";
        out += "\t}\n";
    }
    for (const CPatchDotEdge& edge : dot.edges)
        out += "\t" + Quoted(dot.nodes[edge.source].name) + " -> " +
               Quoted(dot.nodes[edge.reader].name) + " " + List(edge.attrs) + ";\n";
    return out + "}\n";
}

}  // namespace

bool WritePatchGraph(const COpGraph& graph, const CPatchGraph& picture, const std::string& file,
                     std::string& error)
{
    if (PatchGraphFormat(file)) {
        error =
            "this build of vornik-patch writes DOT only (SVG and PNG need Graphviz); name a "
            ".dot file or none";
        return false;
    }
    const std::string text = FormatDot(DescribePatchGraph(graph, picture));
    if (file.empty() || file == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            error = "cannot write the output";
            return false;
        }
        return true;
    }
    std::string what;
    if (!ReplaceFileContents(file, text, what)) {
        error = "cannot write '" + file + "': " + what;
        return false;
    }
    return true;
}
