// The channel between a patch and its host, shared by the single COpInter and the host.
// The host reads patchToHost and writes hostToPatch between two samples.
#pragma once

#include <cstdint>
#include <vector>

struct COpInterface {
    std::vector<double> patchToHost;  // element i: the last value read from slot i
    std::vector<double> hostToPatch;  // element j: copied into output j every sample
    bool interExists = false;

    uint32_t PatchToHostCount() const { return static_cast<uint32_t>(patchToHost.size()); }
    uint32_t HostToPatchCount() const { return static_cast<uint32_t>(hostToPatch.size()); }
};

// A member of the engine state (core/COpGraph.h).
extern COpInterface& gOpInterface;
