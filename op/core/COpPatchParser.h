// Reads patch text: one operator per line, fields separated by ':'.
#pragma once

#include <cstdint>
#include <vector>

#include "core/COpGraph.h"

class COpPatchParser {
public:
    explicit COpPatchParser(COpGraph& graph) : graph(graph) {}
    ~COpPatchParser();

    // Parses every line, resolves the connections and appends the new operators to the graph.
    // False when the patch was aborted; then nothing enters the graph and graph.lastError says
    // why.
    bool Parse(const char* text);

    // Resizable sections larger than this abort the patch: a count is read from the text and
    // would otherwise allocate whatever it says.
    static constexpr uint32_t kMaxCount = 65536;

private:
    struct CNewOp {
        COp* op;
        uint32_t line;
        std::vector<uint32_t> sources;  // source identifier of each slot, 0 for none
    };

    bool ParseLine(char* line, uint32_t lineNumber);
    bool Resolve();
    bool Fail(uint32_t line, uint32_t field, const char* format, ...);

    COpGraph& graph;
    std::vector<CNewOp> created;
};
