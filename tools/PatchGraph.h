// The picture of a loaded patch for `vornik-patch graph`: one node per operator, one edge per
// connected slot, drawn by Graphviz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/COpGraph.h"

struct CPatchGraphEdge {
    size_t reader = 0;  // index into the graph's operators
    uint32_t slot = 0;
    size_t source = 0;
    uint32_t outIndex = 0;
    bool pulled = false;  // read while the patch was evaluated
    bool feedback = false;  // the read that re-entered an operator being computed: the cycle's cut
};

struct CPatchGraph {
    std::vector<std::string> classNames;  // "COp" + registry key, per operator
    std::vector<std::string> labels;  // the label field of each operator's line
    std::vector<CPatchGraphEdge> edges;  // in operator order, then slot order
};

// Class names of every registered class, by the operator's dynamic type; call before Load()
// (it creates and deletes one operator of each class).
class CPatchClassNames {
public:
    explicit CPatchClassNames(const COpGraph& graph);
    std::string Name(const COp& op) const;

private:
    std::vector<std::pair<std::string, std::string>> byType;  // typeid name, "COp" + key
};

// Evaluates the loaded, prepared graph for `ticks` samples, watching every read of a slot, and
// returns the graph's picture data. patchText is the text the graph was loaded from (for the
// labels, which the loader does not keep).
CPatchGraph TracePatchGraph(COpGraph& graph, const CPatchClassNames& names,
                            const std::string& patchText, uint64_t ticks);

// Writes the graph as DOT, or as SVG or PNG when the file name ends in .svg or .png; an empty
// file name writes DOT to standard output. False, with error set, when it cannot, or when this
// build's Graphviz has no renderer for the format (the error then names those it has).
bool WritePatchGraph(const COpGraph& graph, const CPatchGraph& picture, const std::string& file,
                     std::string& error);
