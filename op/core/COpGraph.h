// The one live operator graph of the process, the registry of operator classes and the global
// sample clock the operators read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/COp.h"

// Why the last Load() rejected a patch, for tools to print. The game itself ignores it.
struct COpLoadError {
    uint32_t line = 0;   // 1-based line of the patch text (counting newlines), 0 if none
    uint32_t field = 0;  // field index within the line
    std::string reason;

    void Clear() { *this = COpLoadError(); }
};

class COpGraph {
public:
    using Creator = COp* (*)();

    COpGraph();
    ~COpGraph();
    COpGraph(const COpGraph&) = delete;
    COpGraph& operator=(const COpGraph&) = delete;

    // Registry
    void Register(const char* key, Creator creator);
    COp* Create(const char* className) const;
    // Whether Create() knows the class, so a null result was its creator's refusal.
    bool Knows(const char* className) const { return FindCreator(className) != nullptr; }
    const std::vector<std::pair<std::string, Creator>>& Registry() const { return registry; }

    // Live graph
    bool Load(const char* text);
    void Clear();
    void UpdateAll();
    void ResetAll();
    bool ValidateAll();
    std::pair<double, double> ComputeSample()
    {
        ++tick;
        leftTap->Proc();
        rightTap->Proc();
        return {leftTap->out[0], rightTap->out[0]};
    }

    // Load(), then ResetAll() and UpdateAll(): the preparation every player of a patch does.
    bool Prepare(const char* text);

    const std::vector<COp*>& Ops() const { return ops; }
    COp* Find(uint32_t id) const;

    // Data
    COp* leftTap = nullptr;
    COp* rightTap = nullptr;
    uint32_t tick = 0;  // never reset; wraps at 2^32
    uint32_t stopCount = 0;
    uint32_t nextId = 1;
    COpLoadError lastError;

private:
    friend class COpPatchParser;

    const std::pair<std::string, Creator>* FindCreator(const char* className) const;

    std::vector<std::pair<std::string, Creator>> registry;
    std::vector<COp*> ops;  // owned, in text order
};

extern COpGraph gOpGraph;

inline bool COp::BeginProc()
{
    if (lastTick == gOpGraph.tick)
        return false;
    lastTick = gOpGraph.tick;
    return !invalid;
}
