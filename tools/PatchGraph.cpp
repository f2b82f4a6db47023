#include "PatchGraph.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

}  // namespace

CPatchClassNames::CPatchClassNames(const COpGraph& graph)
{
    for (const auto& [key, creator] : graph.Registry()) {
        const std::unique_ptr<COp> op(creator());
        if (!op)
            continue;
        const COp& made = *op;
        byType.emplace_back(typeid(made).name(), "COp" + key);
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
