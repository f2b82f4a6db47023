/*
 * Looks up a built-in patch by scanning the table for its exact name.
 */
#include "EmbeddedFile.h"

const EmbeddedFile* FindBuiltinPatch(std::string_view name)
{
    for (size_t k = 0; k < kBuiltinPatchesCount; ++k)
        if (name == kBuiltinPatches[k].name)
            return &kBuiltinPatches[k];
    return nullptr;
}
