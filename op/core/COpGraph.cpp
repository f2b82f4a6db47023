#include "core/COpGraph.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <typeinfo>

#include "core/COpPatchParser.h"
#include "core/COpPlan.h"

void RegisterOperatorClasses(COpGraph& graph);

namespace {

void ExitProgram()
{
    std::exit(0);
}

}  // namespace

COpEngine COpEngine::one;

// Bound at constant initialisation, before any constructor runs.
COpGraph& gOpGraph = COpEngine::one.graph;
COpInterface& gOpInterface = COpEngine::one.interface;
QuitHandler& gOpQuitHandler = COpEngine::one.quitHandler;

constinit QuitHandler COpEngine::quitHandler = &ExitProgram;

COpEngine::COpEngine() = default;

COpGraph::COpGraph()
{
    RegisterOperatorClasses(*this);
}

COpRenderGraph::COpRenderGraph()
{
    std::erase_if(own.registry, [](const std::pair<std::string, COpGraph::Creator>& entry) {
        return entry.first == "Inter" || entry.first.starts_with("Midi");
    });
    COpGraph::current = &own;
}

COpRenderGraph::~COpRenderGraph()
{
    // Its operators go while their graph is still the thread's.
    own.Clear();
    COpGraph::current = nullptr;
}

COpGraph::~COpGraph()
{
    Clear();
    registry.clear();
}

void COpGraph::Register(const char* key, Creator creator)
{
    if (key && creator)
        registry.emplace_back(key, creator);
}

const std::pair<std::string, COpGraph::Creator>* COpGraph::FindCreator(const char* className) const
{
    // The class field is "COp" + key; its first three characters are dropped unread.
    if (std::strlen(className) < 3)
        return nullptr;
    const char* key = className + 3;
    for (const auto& entry : registry)
        if (entry.first == key)
            return &entry;
    return nullptr;
}

COp* COpGraph::Create(const char* className) const
{
    const auto* entry = FindCreator(className);
    if (!entry)
        return nullptr;
    COp* op = entry->second();
    if (op)
        op->key = entry->first;
    return op;
}

void COpGraph::Clear()
{
    for (COp* op : ops)
        delete op;
    ops.clear();
    plan.clear();
    runs.clear();
    leftTap = nullptr;
    rightTap = nullptr;
}

void COpGraph::UpdateAll()
{
    // Update() may read inputs, and reads there pull as they always did.
    PullEverywhere();
    for (COp* op : ops)
        op->Update();
    BuildPlan();
}

void COpGraph::ResetAll()
{
    // As Update(), Reset() may read inputs (a seed), and pulls them.
    PullEverywhere();
    for (COp* op : ops)
        op->Reset();
    stopCount = 0;
    BuildPlan();
}

bool COpGraph::ValidateAll()
{
    bool allValid = true;
    for (COp* op : ops) {
        op->Validate();
        allValid = allValid && !op->invalid;
    }
    BuildPlan();
    return allValid;
}

COp* COpGraph::Find(uint32_t id) const
{
    COp* found = nullptr;
    for (COp* op : ops)
        if (op->id == id)
            found = op;
    return found;
}

bool COpGraph::Prepare(const char* text)
{
    if (!Load(text))
        return false;
    ResetAll();
    UpdateAll();
    return true;
}

bool COpGraph::Load(const char* text)
{
    Clear();
    COpPatchParser(*this).Parse(text);
    if (ops.size() < 2) {
        if (lastError.reason.empty())
            lastError.reason = "a patch needs at least two operators, its output taps";
        Clear();
        return false;
    }
    // Before any pull: Update() below may pull already.
    const uint32_t chain = COpPlanner(ops).LongestChain();
    if (chain > kMaxChain) {
        lastError.chain = chain;
        lastError.reason = "a chain of " + std::to_string(chain) +
                           " connected operators, more than the " + std::to_string(kMaxChain) +
                           " the engine computes";
        Clear();
        return false;
    }
    leftTap = ops[0];
    rightTap = ops[1];
    UpdateAll();
    ValidateAll();
    return true;
}

void COpGraph::SetEvaluation(EEval mode)
{
    evaluation = mode;
    BuildPlan();
}

void COpGraph::PullEverywhere()
{
    for (COp* op : ops) {
        op->planned = false;
        for (uint32_t k = 0; k < op->inCount; ++k) {
            COp::CInput& input = op->in[k];
            input.pull = true;
        }
    }
    for (COp* op : ops)
        op->RefreshSlots();
}

void COpGraph::BuildPlan()
{
    PullEverywhere();
    plan.clear();
    runs.clear();
    if (!leftTap || !rightTap)
        return;
    if (evaluation == EEval::kPull)
        plan = {leftTap, rightTap};
    else
        COpPlanner(ops).Build({leftTap, rightTap}, plan);
    for (COp* op : ops)
        op->RefreshSlots();
    const COp* previous = nullptr;
    for (size_t k = 0; k < plan.size(); ++k) {
        const COp* op = plan[k];
        // A run is of one class, and either planned or pulled throughout.
        if (previous && typeid(*op) == typeid(*previous) && op->planned == previous->planned)
            ++runs.back().count;
        else
            runs.push_back({op->ProcEach(), &plan[k], 1});
        previous = op;
    }
}
