// The patch's picture drawn by Graphviz: DOT, SVG or PNG.
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GraphvizContext.h"
#include "Os.h"
#include "PatchGraph.h"
#include "core/COpSys.h"

namespace {

// Patch text is 8-bit Latin-1; Graphviz reads UTF-8, and a backslash starts an escape in its
// labels.
std::string LabelText(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c == 127) {
            out += '?';
        } else if (c < 128) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string Number(double value, int digits)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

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

// Whether the context has a renderer for the format (a static build may lack PNG's).
bool Renders(GVC_t* context, const char* format)
{
    int count = 0;
    char** names = gvPluginList(context, "device", &count, nullptr);
    bool found = false;
    for (int k = 0; k < count; ++k) {
        found = found || std::strcmp(names[k], format) == 0;
        std::free(names[k]);
    }
    std::free(names);
    return found;
}

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    if (text.size() < n)
        return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + k])) != end[k])
            return false;
    return true;
}

// A constant read by more slots than this would draw an arrow across the picture to each of them
// (the music reads its 0 and its 1 from some fifty slots each, which hid everything else); it is
// written beside each of its readers instead.
constexpr size_t kSharedConstantReads = 4;

struct CFoldedRead {
    uint32_t slot = 0;
    double value = 0;
    bool pulled = false;
};

// The shared constants one operator reads, in slot order: each run of neighbouring slots as
// "SLOT: VALUE" or "FIRST-LAST: VALUE VALUE ...", the runs packed into left-aligned lines of about
// forty characters; a value in brackets was not read while traced.
std::string FoldedLabel(std::vector<CFoldedRead> reads)
{
    std::sort(reads.begin(), reads.end(),
              [](const CFoldedRead& a, const CFoldedRead& b) { return a.slot < b.slot; });
    constexpr size_t kLineChars = 40;
    std::string label, line;
    for (size_t first = 0; first < reads.size();) {
        size_t end = first + 1;
        while (end < reads.size() && reads[end].slot == reads[end - 1].slot + 1)
            ++end;
        std::string run = std::to_string(reads[first].slot);
        if (end - first > 1)
            run += "-" + std::to_string(reads[end - 1].slot);
        run += ":";
        for (size_t k = first; k < end; ++k) {
            const std::string value = Number(reads[k].value, 6);
            run += " " + (reads[k].pulled ? value : "[" + value + "]");
        }
        if (!line.empty() && line.size() + 3 + run.size() > kLineChars) {
            label += line + "\\l";
            line.clear();
        }
        line += (line.empty() ? "" : "   ") + run;
        first = end;
    }
    return label + line + "\\l";
}

}  // namespace

bool WritePatchGraph(const COpGraph& graph, const CPatchGraph& picture, const std::string& file,
                     std::string& error)
{
    const std::vector<COp*>& ops = graph.Ops();
    const char* format = EndsWith(file, ".svg") ? "svg" : EndsWith(file, ".png") ? "png" : nullptr;

    // Graphviz's own warnings (a missing font, say) are not the user's errors.
    agseterr(AGMAX);
    CGraphviz gv;
    gv.graph = agopen(const_cast<char*>("patch"), Agdirected, nullptr);
    Agraph_t* g = gv.graph;
    // Sources on the left, the output taps on the right: signal flows the way one reads.
    Set(g, "rankdir", "LR");
    Set(g, "ranksep", "0.5");
    Set(g, "nodesep", "0.12");
    Set(g, "fontname", "DejaVu Sans");
    Set(g, "fontsize", "11");
    Set(g, "labelloc", "b");
    std::string legend =
        "edges: source output \xe2\x86\x92 reader slot; red dashed: feedback, read one sample "
        "late; grey dotted: not read while traced";

    agattr(g, AGNODE, const_cast<char*>("fontname"), const_cast<char*>("DejaVu Sans"));
    agattr(g, AGNODE, const_cast<char*>("fontsize"), const_cast<char*>("11"));
    agattr(g, AGNODE, const_cast<char*>("shape"), const_cast<char*>("box"));
    agattr(g, AGNODE, const_cast<char*>("style"), const_cast<char*>("rounded,filled"));
    agattr(g, AGNODE, const_cast<char*>("fillcolor"), const_cast<char*>("#dde8f8"));
    agattr(g, AGEDGE, const_cast<char*>("fontname"), const_cast<char*>("DejaVu Sans"));
    agattr(g, AGEDGE, const_cast<char*>("fontsize"), const_cast<char*>("8"));
    agattr(g, AGEDGE, const_cast<char*>("arrowsize"), const_cast<char*>("0.6"));

    std::vector<size_t> reads(ops.size(), 0);
    for (const CPatchGraphEdge& e : picture.edges)
        ++reads[e.source];
    std::vector<bool> folded(ops.size(), false);
    for (size_t k = 0; k < ops.size(); ++k)
        folded[k] = picture.classNames[k] == "COpValue" && ops[k]->outCount > 0 &&
                    reads[k] > kSharedConstantReads && ops[k] != graph.leftTap &&
                    ops[k] != graph.rightTap;

    std::vector<Agnode_t*> nodes(ops.size(), nullptr);
    for (size_t k = 0; k < ops.size(); ++k) {
        if (folded[k])
            continue;
        const COp& op = *ops[k];
        // Named by identifier, as the patch text names them; a repeated identifier gets a suffix.
        std::string name = "op_" + Hex(op.id);
        for (int n = 2; agnode(g, const_cast<char*>(name.c_str()), 0); ++n)
            name = "op_" + Hex(op.id) + "_" + std::to_string(n);
        Agnode_t* node = agnode(g, const_cast<char*>(name.c_str()), 1);
        nodes[k] = node;
        const bool isValue = picture.classNames[k] == "COpValue" && op.outCount > 0;
        std::string label;
        if (isValue) {
            label = Number(op.out[0], 10) + "\\nid " + Hex(op.id);
        } else {
            label = picture.classNames[k];
            if (!picture.labels[k].empty())
                label += "\\n\"" + LabelText(picture.labels[k]) + "\"";
            label += "\\nid " + Hex(op.id);
        }
        std::string colour = isValue ? "#eef2f7" : "";
        std::string style;
        if (&op == graph.leftTap || &op == graph.rightTap) {
            label += &op == graph.leftTap ? "\\nleft tap" : "\\nright tap";
            colour = "#fde9a8";
            Set(node, "penwidth", "3");
            Set(node, "class", "tap");
        }
        if (op.invalid) {
            label += "\\ninvalid";
            colour = "#f6b3ae";
            style = "rounded,filled,dashed";
            Set(node, "class", "invalid");
        }
        if (isValue) {
            Set(node, "shape", "plain");
            Set(node, "fontsize", "9");
        }
        if (!style.empty())
            Set(node, "style", style);
        if (!colour.empty())
            Set(node, "fillcolor", colour);
        Set(node, "label", label);
        Set(node, "tooltip",
            picture.classNames[k] + " " + Hex(op.id) +
                (isValue ? " = " + Number(op.out[0], 17) : std::string()));
    }
    if (graph.leftTap && ops.size() >= 2) {
        Agraph_t* taps = agsubg(g, const_cast<char*>("taps"), 1);
        Set(taps, "rank", "max");
        for (Agnode_t* tap : {nodes[0], nodes[1]})
            if (tap)
                agsubnode(taps, tap, 1);
    }

    if (std::find(folded.begin(), folded.end(), true) != folded.end())
        legend += "\\nbeside an operator, the constants that more than " +
                  std::to_string(kSharedConstantReads) +
                  " slots read: SLOT: VALUE, in brackets when not read";
    Set(g, "label", legend);

    std::vector<std::vector<CFoldedRead>> foldedReads(ops.size());
    for (const CPatchGraphEdge& e : picture.edges)
        if (folded[e.source])
            foldedReads[e.reader].push_back({e.slot, ops[e.source]->out[e.outIndex], e.pulled});
    for (size_t k = 0; k < ops.size(); ++k) {
        if (foldedReads[k].empty() || !nodes[k])
            continue;
        const std::string name = std::string(agnameof(nodes[k])) + "_constants";
        Agnode_t* table = agnode(g, const_cast<char*>(name.c_str()), 1);
        Set(table, "shape", "plain");
        Set(table, "fillcolor", "#eef2f7");
        Set(table, "fontsize", "9");
        Set(table, "class", "constants");
        Set(table, "label", FoldedLabel(foldedReads[k]));
        Agedge_t* edge = agedge(g, table, nodes[k], nullptr, 1);
        Set(edge, "class", "constants");
        Set(edge, "arrowhead", "none");
        Set(edge, "color", "#8a8f98");
    }

    for (size_t k = 0; k < picture.edges.size(); ++k) {
        const CPatchGraphEdge& e = picture.edges[k];
        if (folded[e.source] || !nodes[e.reader])
            continue;
        Agedge_t* edge = agedge(g, nodes[e.source], nodes[e.reader], nullptr, 1);
        Set(edge, "label", std::to_string(e.outIndex) + "\xe2\x86\x92" + std::to_string(e.slot));
        if (e.feedback) {
            Set(edge, "class", "feedback");
            Set(edge, "style", "dashed");
            Set(edge, "color", "#d0342c");
            Set(edge, "fontcolor", "#d0342c");
            Set(edge, "penwidth", "1.6");
            // A cut edge does not push its reader further right: the loop reads backwards.
            Set(edge, "constraint", "false");
        } else if (!e.pulled) {
            Set(edge, "class", "unread");
            Set(edge, "style", "dotted");
            Set(edge, "color", "#8a8f98");
        }
    }

    if (file.empty() || file == "-") {
        if (agwrite(g, stdout) == EOF || std::fflush(stdout) != 0) {
            error = "cannot write the output";
            return false;
        }
        return true;
    }

    if (format) {
        gv.context = OpenGraphvizContext();
        if (!Renders(gv.context, format)) {
            error = std::string("this build of vornik-patch cannot draw ") + format +
                    " (its Graphviz has no " + format + " renderer): write FILE.svg or FILE.dot";
            return false;
        }
    }

    // Written beside the target and renamed at the end, so a failed write leaves no file.
    CFileReplacement replacement(file);
    if (!replacement.Open()) {
        error = "cannot write '" + file + "': " + std::strerror(errno);
        return false;
    }
    // The stream closes a descriptor of its own: the replacement's stays open for its commit.
    const int fd = dup(replacement.Descriptor());
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    bool written = out != nullptr;
    if (!out) {
        if (fd >= 0)
            close(fd);
    } else if (format) {
        gv.laidOut = gvLayout(gv.context, g, "dot") == 0;
        written = gv.laidOut && gvRender(gv.context, g, format, out) == 0;
    } else {
        written = agwrite(g, out) != EOF;
    }
    written = out && std::fclose(out) == 0 && written;
    if (!written || !replacement.Commit()) {
        error = "cannot write '" + file + "'";
        return false;
    }
    return true;
}
