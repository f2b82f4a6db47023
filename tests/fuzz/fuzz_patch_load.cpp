// Feeds arbitrary text to the patch loader, then runs a loaded graph for a few samples.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/COpGraph.h"
#include "core/COpSys.h"

namespace {
void IgnoreQuit() {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gOpQuitHandler = &IgnoreQuit;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (gOpGraph.Prepare(text.c_str()))
        for (int k = 0; k < 64; ++k)
            gOpGraph.ComputeSample();
    gOpGraph.Clear();
    return 0;
}
