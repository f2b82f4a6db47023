#include "core/COpPlan.h"

#include <algorithm>
#include <set>
#include <typeindex>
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
        for (uint32_t& slot : node.slots)
            if (slot & COp::kMayNotRead) {
                slot &= ~COp::kMayNotRead;
                node.mayNotRead.push_back(slot);
            }
    }
}

// Gives kNone both for an unconnected slot and for a source outside the constructor's list, so the
// walks pass over the two alike.
uint32_t COpPlanner::Source(const CNode& node, uint32_t slot) const
{
    const COp* source = node.op->in[slot].op;
    if (!source)
        return kNone;
    auto found = indexOf.find(source);
    return found == indexOf.end() ? kNone : found->second;
}

// Tarjan's algorithm over every connection, read or not: a cycle is whatever could feed back.
// The walk keeps its own stack, so a long chain costs memory, never the thread's stack.
void COpPlanner::FindCycles(uint32_t root)
{
    auto start = [&](uint32_t v) {
        CNode& node = nodes[v];
        node.order = node.low = nextOrder++;
        stack.push_back(v);
        node.onStack = true;
        frames.push_back({v, 0});
    };
    start(root);
    while (!frames.empty()) {
        const uint32_t v = frames.back().node;
        CNode& node = nodes[v];
        if (frames.back().next < node.op->inCount) {
            uint32_t w = Source(node, frames.back().next++);
            if (w == kNone)
                continue;
            if (w == v)
                node.inCycle = true;
            if (nodes[w].order == 0)
                start(w);
            else if (nodes[w].onStack)
                node.low = std::min(node.low, nodes[w].order);
            continue;
        }
        frames.pop_back();
        if (!frames.empty()) {
            CNode& reader = nodes[frames.back().node];
            reader.low = std::min(reader.low, node.low);
        }
        if (node.low == node.order)
            CloseComponent(v);
    }
}

void COpPlanner::CloseComponent(uint32_t v)
{
    size_t first = stack.size();
    do
        --first;
    while (stack[first] != v);
    bool cycle = stack.size() - first > 1 || nodes[v].inCycle;
    bool pulled = false;
    // Every source outside the component is in one closed before it.
    uint32_t longestSource = 0;
    for (size_t k = first; k < stack.size(); ++k) {
        const CNode& member = nodes[stack[k]];
        pulled = pulled || member.reads == COp::EReads::kPulled ||
                 member.reads == COp::EReads::kFirstAcyclic ||
                 member.reads == COp::EReads::kFirstIfComputed;
        for (uint32_t slot = 0; slot < member.op->inCount; ++slot) {
            uint32_t w = Source(member, slot);
            if (w != kNone && !nodes[w].onStack)
                longestSource = std::max(longestSource, nodes[w].chain);
        }
    }
    const uint32_t chain = static_cast<uint32_t>(stack.size() - first) + longestSource;
    longestChain = std::max(longestChain, chain);
    for (size_t k = first; k < stack.size(); ++k) {
        CNode& member = nodes[stack[k]];
        member.onStack = false;
        member.inCycle = cycle;
        member.chain = chain;
        if (cycle && pulled)
            member.reads = COp::EReads::kPulled;
        else if (member.reads == COp::EReads::kFirstAcyclic)
            member.reads = COp::EReads::kFirst;
    }
    stack.resize(first);
}

void COpPlanner::MarkMaybe(uint32_t root)
{
    pending.assign(1, root);
    while (!pending.empty()) {
        const CNode& node = nodes[pending.back()];
        pending.pop_back();
        for (uint32_t k = 0; k < node.op->inCount; ++k) {
            uint32_t w = Source(node, k);
            if (w != kNone && nodes[w].state == EState::kNotYet) {
                nodes[w].state = EState::kMaybe;
                pending.push_back(w);
            }
        }
    }
}

// Whether the sources of these slots of the node are constants or planned already: the pulls
// have computed them by the time they reach the node.
bool COpPlanner::Computed(const std::vector<uint32_t>& slots, const CNode& node) const
{
    return std::all_of(slots.begin(), slots.end(), [&](uint32_t slot) {
        const uint32_t w = slot < node.op->inCount ? Source(node, slot) : kNone;
        return w == kNone || nodes[w].reads == COp::EReads::kConstant ||
               nodes[w].state == EState::kDone;
    });
}

// True when the operator's sources are to be visited before it is planned.
bool COpPlanner::Enter(uint32_t v)
{
    CNode& node = nodes[v];
    // A constant is never computed, whoever reaches it first.
    if (node.reads == COp::EReads::kConstant) {
        node.state = EState::kDone;
        return false;
    }
    switch (node.state) {
    case EState::kDone:
    case EState::kVisiting: return false;
    case EState::kMaybe:
        // Reached by an earlier pull or not: its Proc() tells, as it does for the pulls.
        Emit(v, false);
        return false;
    case EState::kNotYet: break;
    }
    if (node.reads == COp::EReads::kFirstIfComputed && !Computed(node.mayNotRead, node))
        node.reads = COp::EReads::kPulled;
    if (node.reads != COp::EReads::kFirst && node.reads != COp::EReads::kFirstIfComputed) {
        Emit(v, false);
        MarkMaybe(v);
        return false;
    }
    node.state = EState::kVisiting;
    frames.push_back({v, 0});
    return true;
}

// Walks as the pulls walk, in each known reader's reading order, with a stack of its own.
void COpPlanner::Visit(uint32_t root)
{
    if (!Enter(root))
        return;
    while (!frames.empty()) {
        const uint32_t v = frames.back().node;
        CNode& node = nodes[v];
        if (frames.back().next < node.slots.size()) {
            uint32_t w = Source(node, node.slots[frames.back().next++]);
            if (w == kNone)
                continue;
            if (nodes[w].state == EState::kVisiting && w != v)
                nodes[w].before.push_back(v);
            Enter(w);
            continue;
        }
        frames.pop_back();
        for (uint32_t slot : node.slots)
            if (slot < node.op->inCount)
                node.op->in[slot].pull = false;
        Emit(v, true);
    }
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
    std::vector<uint32_t> run;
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
        // Ready operators by plan position, all of them and those of each class.
        std::set<uint32_t> ready;
        std::unordered_map<std::type_index, std::set<uint32_t>> readyOfClass;
        auto makeReady = [&](uint32_t v) {
            const COp& op = *nodes[v].op;
            ready.insert(nodes[v].position);
            readyOfClass[typeid(op)].insert(nodes[v].position);
        };
        for (size_t k = first; k < end; ++k)
            if (waiting[planned[k]] == 0)
                makeReady(planned[k]);
        run.clear();
        std::set<uint32_t>* lastClass = nullptr;
        while (!ready.empty()) {
            // The earliest ready operator of the class just run, else the earliest of any.
            const uint32_t position =
                lastClass && !lastClass->empty() ? *lastClass->begin() : *ready.begin();
            const uint32_t v = planned[position];
            const COp& op = *nodes[v].op;
            lastClass = &readyOfClass[typeid(op)];
            ready.erase(position);
            lastClass->erase(position);
            run.push_back(v);
            for (uint32_t w : after[v])
                if (--waiting[w] == 0)
                    makeReady(w);
        }
        // The walk's own order satisfies every edge, so the run is whole; if not, keep that order.
        if (run.size() == end - first)
            for (size_t k = 0; k < run.size(); ++k)
                out[first + k] = nodes[run[k]].op;
        first = end;
    }
}

void COpPlanner::FindAllCycles()
{
    for (uint32_t v = 0; v < nodes.size(); ++v)
        if (nodes[v].order == 0)
            FindCycles(v);
}

uint32_t COpPlanner::LongestChain()
{
    FindAllCycles();
    return longestChain;
}

void COpPlanner::Build(const std::vector<COp*>& taps, std::vector<COp*>& out)
{
    plan = &out;
    out.clear();
    FindAllCycles();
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
