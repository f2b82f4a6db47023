// The evaluation plan of a graph: the calls of Proc() that compute one sample exactly as the
// pulls from the taps would, in the same order, with as few calls as the operators' Reads()
// allow.
//
// The planner walks the graph as the pulls would walk it. An operator whose reads are known
// (kFirst) is visited through its sources in its reading order and planned after them; its
// slots then read without a call, since the plan has computed each source by then (or, in a
// feedback cycle, the source is still being visited and its outputs hold the last tick's
// values, which is what a pull that re-enters it reads). A constant is never planned, and every
// reader, a pulled one too, reads it without a call. Any other operator is planned where the
// pulls would first call it, and computes by pulling: everything it can reach that the plan has
// not computed yet may or may not be computed by it, so those operators keep pulling too and
// are planned as a pull where a known reader reads them. A feedback cycle through an operator that is pulled, or through one that changes its outputs
// between reads, is pulled whole.
//
// Between two pulled operators the known ones may then run in any order that keeps each reader
// after the sources it reads as computed this tick, and before those it reads as the last
// tick's (where a cycle is cut): they read nothing but their slots and change nothing but
// themselves, so every one computes the same bits. The plan orders them class by class, so
// that the processor sees the same Proc() many times in a row.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/COp.h"

class COpPlanner {
public:
    explicit COpPlanner(const std::vector<COp*>& ops);

    // Sets the slots' pull flags of the planned operators and fills `plan`.
    void Build(const std::vector<COp*>& taps, std::vector<COp*>& plan);

    // The most operators one chain of connections can pass, every operator of a feedback cycle
    // counted: at least as many as the pulls can have open at once, each in a Proc() of its own.
    uint32_t LongestChain();

private:
    enum class EState : uint8_t {
        kNotYet,
        kVisiting,
        kDone,
        kMaybe
    };

    struct CNode {
        COp* op = nullptr;
        uint32_t position = 0;  // in the plan; known readers only
        std::vector<uint32_t> before;  // known operators that read this one's last-tick values
        COp::EReads reads = COp::EReads::kPulled;
        std::vector<uint32_t> slots;
        std::vector<uint32_t> mayNotRead;  // of slots, where kFirstIfComputed
        EState state = EState::kNotYet;
        // Strongly connected components
        uint32_t order = 0;  // 0: not reached yet
        uint32_t low = 0;
        bool onStack = false;
        bool inCycle = false;
        uint32_t chain = 0;  // the longest chain from this operator's component
    };

    // A step of a walk: the operator and the next of its slots to follow.
    struct CFrame {
        uint32_t node;
        uint32_t next;
    };

    uint32_t Source(const CNode& node, uint32_t slot) const;
    void FindAllCycles();
    void FindCycles(uint32_t node);
    void CloseComponent(uint32_t node);
    bool Computed(const std::vector<uint32_t>& slots, const CNode& node) const;
    bool Enter(uint32_t node);
    void Visit(uint32_t node);
    void MarkMaybe(uint32_t node);
    void Emit(uint32_t node, bool knownReader);
    void Group(std::vector<COp*>& plan);

    std::vector<CNode> nodes;
    std::unordered_map<const COp*, uint32_t> indexOf;
    std::vector<uint32_t> stack;
    std::vector<CFrame> frames;
    std::vector<uint32_t> pending;
    uint32_t nextOrder = 1;
    uint32_t longestChain = 0;
    std::vector<COp*>* plan = nullptr;
    std::vector<uint32_t> planned;  // node of each plan entry
    std::vector<bool> known;  // per plan entry: planned as a known reader
};
