// Files built into the program; it reads no data file at run time.
#pragma once

#include <cstddef>
#include <string_view>

struct EmbeddedFile {
    const char* name;  // file name without folder and extension
    const unsigned char* data;  // followed by a NUL, so a text is also a C string
    size_t size;

    const char* Text() const { return reinterpret_cast<const char*>(data); }
};

// The built-in patch texts: effect0 ... effect9, then music.
extern const EmbeddedFile kBuiltinPatches[];
extern const size_t kBuiltinPatchesCount;

// The built-in patch of that name, or null.
const EmbeddedFile* FindBuiltinPatch(std::string_view name);

// The texture font: "atlas" (the PNG glyph atlas) and "metrics" (its XML document).
extern const EmbeddedFile kFontFiles[];
extern const size_t kFontFilesCount;
