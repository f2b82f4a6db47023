#include "core/COpPlan.h"

#include <algorithm>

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
    switch (node.state) {
    case EState::kDone:
    case EState::kVisiting:
        return;
    case EState::kMaybe:
        // Reached by an earlier pull or not: its Proc() tells, as it does for the pulls.
        plan->push_back(node.op);
        node.state = EState::kDone;
        return;
    case EState::kNotYet:
        break;
    }
    if (node.reads == COp::EReads::kConstant) {
        node.state = EState::kDone;
        return;
    }
    if (node.reads != COp::EReads::kFirst) {
        plan->push_back(node.op);
        node.state = EState::kDone;
        MarkMaybe(v);
        return;
    }
    node.state = EState::kVisiting;
    for (uint32_t slot : node.slots) {
        uint32_t w = Source(node, slot);
        if (w != kNone)
            Visit(w);
    }
    for (uint32_t slot : node.slots)
        if (slot < node.op->inCount)
            node.op->in[slot].pull = false;
    plan->push_back(node.op);
    node.state = EState::kDone;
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
    plan = nullptr;
}
