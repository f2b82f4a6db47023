#include "core/COpPlan.h"

#include <algorithm>
#include <typeinfo>

namespace {
constexpr uint32_t kNone = UINT32_MAX;
}  // namespace

COpPlanner::COpPlanner(const std::vector<COp*>& ops) : nodes(ops.size())
{
    indexOf.reserve(ops.size());
    for (uint32_t k = 0; k < ops.size(); ++k) {
        nodes[k].op = ops[k];
        indexOf.emplace(ops[k], k);
    }
    for (CNode& node : nodes) {
        // An invalid operator reads nothing, but pulling it is what is certain to stay right.
        node.reads = node.op->invalid ? COp::EReads::kPulled : node.op->Reads(node.slots);
    }
}

uint32_t COpPlanner::Source(const CNode& node, uint32_t slot) const
{
    const COp* source = node.op->in[slot].op;
    if (!source)
        return kNone;
    auto found = indexOf.find(source);
    return found == indexOf.end() ? kNone : found->second;
}

// Tarjan's algorithm over every connection, read or not: a cycle is whatever could feed back.
void COpPlanner::FindCycles(uint32_t v)
{
    CNode& node = nodes[v];
    node.order = node.low = nextOrder++;
    stack.push_back(v);
    node.onStack = true;
    for (uint32_t k = 0; k < node.op->inCount; ++k) {
        uint32_t w = Source(node, k);
        if (w == kNone)
            continue;
        if (w == v)
            node.inCycle = true;
        if (nodes[w].order == 0) {
            FindCycles(w);
            nodes[v].low = std::min(nodes[v].low, nodes[w].low);
        } else if (nodes[w].onStack) {
            nodes[v].low = std::min(nodes[v].low, nodes[w].order);
        }
    }
    if (nodes[v].low != nodes[v].order)
        return;
    size_t first = stack.size();
    do
        --first;
    while (stack[first] != v);
    bool cycle = stack.size() - first > 1 || nodes[v].inCycle;
    bool pulled = false;
    for (size_t k = first; k < stack.size(); ++k) {
        const CNode& member = nodes[stack[k]];
        pulled = pulled || member.reads == COp::EReads::kPulled ||
                 member.reads == COp::EReads::kFirstAcyclic;
    }
    for (size_t k = first; k < stack.size(); ++k) {
        CNode& member = nodes[stack[k]];
        member.onStack = false;
        member.inCycle = cycle;
        if (cycle && pulled)
            member.reads = COp::EReads::kPulled;
        else if (member.reads == COp::EReads::kFirstAcyclic)
            member.reads = COp::EReads::kFirst;
    }
    stack.resize(first);
}

void COpPlanner::MarkMaybe(uint32_t v)
{
    const CNode& node = nodes[v];
    for (uint32_t k = 0; k < node.op->inCount; ++k) {
        uint32_t w = Source(node, k);
        if (w != kNone && nodes[w].state == EState::kNotYet) {
            nodes[w].state = EState::kMaybe;
            MarkMaybe(w);
        }
    }
}

void COpPlanner::Visit(uint32_t v)
{
    CNode& node = nodes[v];
    // A constant is never computed, whoever reaches it first.
    if (node.reads == COp::EReads::kConstant) {
        node.state = EState::kDone;
        return;
    }
    switch (node.state) {
    case EState::kDone:
    case EState::kVisiting: return;
    case EState::kMaybe:
        // Reached by an earlier pull or not: its Proc() tells, as it does for the pulls.
        Emit(v, false);
        return;
    case EState::kNotYet: break;
    }
    if (node.reads != COp::EReads::kFirst) {
        Emit(v, false);
        MarkMaybe(v);
        return;
    }
    node.state = EState::kVisiting;
    for (uint32_t slot : node.slots) {
        uint32_t w = Source(node, slot);
        if (w == kNone)
            continue;
        if (nodes[w].state == EState::kVisiting && w != v)
            nodes[w].before.push_back(v);
        Visit(w);
    }
    for (uint32_t slot : node.slots)
        if (slot < node.op->inCount)
            node.op->in[slot].pull = false;
    Emit(v, true);
}

void COpPlanner::Emit(uint32_t v, bool knownReader)
{
    nodes[v].state = EState::kDone;
    nodes[v].op->planned = knownReader;
    nodes[v].position = static_cast<uint32_t>(plan->size());
    plan->push_back(nodes[v].op);
    planned.push_back(v);
    known.push_back(knownReader);
}

// Reorders each run of known readers between two pulled operators, class by class.
void COpPlanner::Group(std::vector<COp*>& out)
{
    std::vector<uint32_t> waiting(nodes.size(), 0);
    std::vector<std::vector<uint32_t>> after(nodes.size());
    std::vector<uint32_t> ready, run;
    for (size_t first = 0; first < out.size();) {
        if (!known[first]) {
            ++first;
            continue;
        }
        size_t end = first;
        while (end < out.size() && known[end])
            ++end;
        // By its plan entry: a constant is done but never planned, so its position means nothing.
        auto inRun = [&](uint32_t w) {
            uint32_t position = nodes[w].position;
            return position >= first && position < end && planned[position] == w;
        };
        // Edges: source -> reader for this tick's values, reader -> source for last tick's.
        for (size_t k = first; k < end; ++k) {
            uint32_t v = planned[k];
            const CNode& node = nodes[v];
            for (uint32_t slot : node.slots) {
                uint32_t w = Source(node, slot);
                if (w == kNone || w == v || !inRun(w))
                    continue;
                bool lastTick = std::find(nodes[w].before.begin(), nodes[w].before.end(), v) !=
                                nodes[w].before.end();
                if (lastTick) {
                    after[v].push_back(w);
                    ++waiting[w];
                } else {
                    after[w].push_back(v);
                    ++waiting[v];
                }
            }
        }
        ready.clear();
        for (size_t k = first; k < end; ++k)
            if (waiting[planned[k]] == 0)
                ready.push_back(planned[k]);
        run.clear();
        const std::type_info* lastClass = nullptr;
        while (!ready.empty()) {
            // The earliest ready operator of the class just run, else the earliest of any.
            size_t pick = 0;
            bool same = false;
            for (size_t k = 0; k < ready.size(); ++k) {
                const CNode& candidate = nodes[ready[k]];
                const COp& op = *candidate.op;
                bool candidateSame = lastClass && typeid(op) == *lastClass;
                if ((candidateSame && !same) ||
                    (candidateSame == same && candidate.position < nodes[ready[pick]].position)) {
                    pick = k;
                    same = candidateSame;
                }
            }
            uint32_t v = ready[pick];
            ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(pick));
            run.push_back(v);
            const COp& op = *nodes[v].op;
            lastClass = &typeid(op);
            for (uint32_t w : after[v])
                if (--waiting[w] == 0)
                    ready.push_back(w);
        }
        // The walk's own order satisfies every edge, so the run is whole; if not, keep that order.
        if (run.size() == end - first)
            for (size_t k = 0; k < run.size(); ++k)
                out[first + k] = nodes[run[k]].op;
        first = end;
    }
}

void COpPlanner::Build(const std::vector<COp*>& taps, std::vector<COp*>& out)
{
    plan = &out;
    out.clear();
    for (uint32_t v = 0; v < nodes.size(); ++v)
        if (nodes[v].order == 0)
            FindCycles(v);
    for (COp* tap : taps) {
        auto found = indexOf.find(tap);
        if (found != indexOf.end())
            Visit(found->second);
    }
    Group(out);
    // Reading a constant needs no call, in a pulled operator too.
    for (CNode& node : nodes)
        for (uint32_t k = 0; k < node.op->inCount; ++k) {
            uint32_t w = Source(node, k);
            if (w != kNone && nodes[w].reads == COp::EReads::kConstant)
                node.op->in[k].pull = false;
        }
    plan = nullptr;
}
