#include "PatchGraph.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <typeinfo>
#include <unordered_map>

#include "core/COpSys.h"

namespace {

bool quitRequested = false;

void RequestQuit()
{
    quitRequested = true;
}

class CReadTracer;

// Stands in a slot for the slot's source while the patch is evaluated: every read of the slot
// goes through it, so the tracer sees the order in which the classes really pull their inputs.
class CReadProbe : public COp {
public:
    CReadProbe(CReadTracer& tracer, size_t edge, COp* source)
        : COp(0, source->outCount), tracer(tracer), edge(edge), source(source)
    {
        invalid = false;
    }
    void Proc() override;
    COp* Clone() const override { return nullptr; }

    CReadTracer& tracer;
    size_t edge;
    COp* source;
};

class CReadTracer {
public:
    CReadTracer(CPatchGraph& picture, const std::vector<COp*>& ops)
        : picture(picture), ops(ops), computing(ops.size(), 0)
    {
    }

    void Compute(size_t op)
    {
        ++computing[op];
        ops[op]->Proc();
        --computing[op];
    }

    void Read(size_t edge)
    {
        CPatchGraphEdge& e = picture.edges[edge];
        e.pulled = true;
        // The engine returns at once from an operator that is still being computed: this read
        // gets the previous sample, and the edge is where the cycle is cut.
        if (computing[e.source] != 0)
            e.feedback = true;
        Compute(e.source);
    }

private:
    CPatchGraph& picture;
    const std::vector<COp*>& ops;
    std::vector<uint32_t> computing;  // per operator: how many of its Proc() calls are open
};

void CReadProbe::Proc()
{
    tracer.Read(edge);
    std::copy(source->out.get(), source->out.get() + outCount, out.get());
}

// The label field of each operator line, cut as the loader cuts lines and fields.
std::vector<std::string> LineLabels(const std::string& patchText)
{
    std::vector<std::string> labels;
    const std::string text(patchText.c_str());  // the loader stops at a NUL byte
    size_t at = 0;
    while (true) {
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos)
            break;
        const size_t newline = text.find('\n', colon + 1);
        if (newline == std::string::npos)
            break;
        const std::string line = text.substr(colon + 1, newline - colon - 1);
        const size_t classEnd = line.find(':');
        std::string label;
        if (classEnd != std::string::npos)
            label = line.substr(classEnd + 1, line.find(':', classEnd + 1) - classEnd - 1);
        labels.push_back(label);
        at = newline + 1;
    }
    return labels;
}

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

void Set(CDotAttrs& attrs, const char* name, const std::string& value)
{
    attrs.emplace_back(name, value);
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

}  // namespace

CPatchClassNames::CPatchClassNames(const COpGraph& graph)
{
    for (const auto& [key, creator] : graph.Registry()) {
        std::unique_ptr<COp> op(creator());
        if (op)
            byType.emplace_back(typeid(*op).name(), "COp" + key);
    }
}

std::string CPatchClassNames::Name(const COp& op) const
{
    const char* type = typeid(op).name();
    for (const auto& [name, className] : byType)
        if (name == type)
            return className;
    return "COp?";
}

CPatchGraph TracePatchGraph(COpGraph& graph, const CPatchClassNames& names,
                            const std::string& patchText, uint64_t ticks)
{
    CPatchGraph picture;
    const std::vector<COp*>& ops = graph.Ops();
    picture.labels = LineLabels(patchText);
    // Each line the loader read made one operator, in text order.
    if (picture.labels.size() != ops.size())
        picture.labels.assign(ops.size(), "");
    for (size_t k = 0; k < ops.size(); ++k)
        picture.classNames.push_back(names.Name(*ops[k]));

    std::unordered_map<const COp*, size_t> indexOf;
    for (size_t k = 0; k < ops.size(); ++k)
        indexOf.emplace(ops[k], k);
    CReadTracer tracer(picture, ops);
    // The trace follows the reads themselves: every slot pulls, and the probes put in the slots
    // below are what the readers read (RefreshSlots points each read at its probe).
    const COpGraph::EEval previousEval = graph.Evaluation();
    graph.SetEvaluation(COpGraph::EEval::kPull);
    std::vector<std::unique_ptr<CReadProbe>> probes;
    for (size_t k = 0; k < ops.size(); ++k) {
        COp* reader = ops[k];
        for (uint32_t slot = 0; slot < reader->inCount; ++slot) {
            COp* source = reader->in[slot].op;
            if (!source)
                continue;
            picture.edges.push_back(
                {k, slot, indexOf.at(source), reader->in[slot].outIndex, false, false});
            probes.push_back(
                std::make_unique<CReadProbe>(tracer, picture.edges.size() - 1, source));
            reader->in[slot].op = probes.back().get();
        }
        reader->RefreshSlots();
    }

    const QuitHandler previousQuit = gOpQuitHandler;
    quitRequested = false;
    gOpQuitHandler = &RequestQuit;
    for (uint64_t tick = 0; tick < ticks && !quitRequested && graph.leftTap; ++tick) {
        ++graph.tick;
        tracer.Compute(indexOf.at(graph.leftTap));
        tracer.Compute(indexOf.at(graph.rightTap));
    }
    gOpQuitHandler = previousQuit;

    for (const std::unique_ptr<CReadProbe>& probe : probes)
        ops[picture.edges[probe->edge].reader]->in[picture.edges[probe->edge].slot].op =
            probe->source;
    for (COp* op : ops)
        op->RefreshSlots();
    graph.SetEvaluation(previousEval);
    return picture;
}

const char* PatchGraphFormat(const std::string& file)
{
    return EndsWith(file, ".svg") ? "svg" : EndsWith(file, ".png") ? "png" : nullptr;
}

CPatchDot DescribePatchGraph(const COpGraph& graph, const CPatchGraph& picture)
{
    const std::vector<COp*>& ops = graph.Ops();
    CPatchDot dot;
    // Sources on the left, the output taps on the right: signal flows the way one reads.
    Set(dot.graph, "rankdir", "LR");
    Set(dot.graph, "ranksep", "0.5");
    Set(dot.graph, "nodesep", "0.12");
    Set(dot.graph, "fontname", "DejaVu Sans");
    Set(dot.graph, "fontsize", "11");
    Set(dot.graph, "labelloc", "b");
    Set(dot.graph, "label",
        "edges: source output \xe2\x86\x92 reader slot; red dashed: feedback, read one sample "
        "late; "
        "grey dotted: not read while traced");

    dot.nodeDefaults = {{"fontname", "DejaVu Sans"},
                        {"fontsize", "11"},
                        {"shape", "box"},
                        {"style", "rounded,filled"},
                        {"fillcolor", "#dde8f8"}};
    dot.edgeDefaults = {{"fontname", "DejaVu Sans"}, {"fontsize", "8"}, {"arrowsize", "0.6"}};

    std::set<std::string> names;
    for (size_t k = 0; k < ops.size(); ++k) {
        const COp& op = *ops[k];
        // Named by identifier, as the patch text names them; a repeated identifier gets a suffix.
        std::string name = "op_" + Hex(op.id);
        for (int n = 2; names.count(name); ++n)
            name = "op_" + Hex(op.id) + "_" + std::to_string(n);
        names.insert(name);
        CPatchDotNode node{name, {}};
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
            Set(node.attrs, "penwidth", "3");
            Set(node.attrs, "class", "tap");
        }
        if (op.invalid) {
            label += "\\ninvalid";
            colour = "#f6b3ae";
            style = "rounded,filled,dashed";
            Set(node.attrs, "class", "invalid");
        }
        if (isValue) {
            Set(node.attrs, "shape", "plain");
            Set(node.attrs, "fontsize", "9");
        }
        if (!style.empty())
            Set(node.attrs, "style", style);
        if (!colour.empty())
            Set(node.attrs, "fillcolor", colour);
        Set(node.attrs, "label", label);
        Set(node.attrs, "tooltip",
            picture.classNames[k] + " " + Hex(op.id) +
                (isValue ? " = " + Number(op.out[0], 17) : std::string()));
        dot.nodes.push_back(std::move(node));
    }
    if (graph.leftTap && ops.size() >= 2) {
        dot.lastRank = {0, 1};
    }

    for (size_t k = 0; k < picture.edges.size(); ++k) {
        const CPatchGraphEdge& e = picture.edges[k];
        CPatchDotEdge& edge = dot.edges.emplace_back(CPatchDotEdge{e.source, e.reader, {}});
        Set(edge.attrs, "label",
            std::to_string(e.outIndex) + "\xe2\x86\x92" + std::to_string(e.slot));
        if (e.feedback) {
            Set(edge.attrs, "class", "feedback");
            Set(edge.attrs, "style", "dashed");
            Set(edge.attrs, "color", "#d0342c");
            Set(edge.attrs, "fontcolor", "#d0342c");
            Set(edge.attrs, "penwidth", "1.6");
            // A cut edge does not push its reader further right: the loop reads backwards.
            Set(edge.attrs, "constraint", "false");
        } else if (!e.pulled) {
            Set(edge.attrs, "class", "unread");
            Set(edge.attrs, "style", "dotted");
            Set(edge.attrs, "color", "#8a8f98");
        }
    }
    return dot;
}
