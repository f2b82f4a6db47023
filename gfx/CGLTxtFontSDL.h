// The bitmap font on fontconfig and FreeType: the face name is resolved through fontconfig, each
// glyph is rendered as a one-bit bitmap into its display list, and a face that is not TrueType
// raises the warning box once per creation (creation still succeeds).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CGLTxtFont.h"

class CGLTxtFontSDL : public CGLTxtFont {
public:
    // The resolved face: file, index in the file and fontconfig's format name ("TrueType", ...).
    struct Face {
        std::string file;
        int index = 0;
        std::string format;
    };

    // What Create needs besides GL: the face, and each code's glyph as a one-bit bitmap, bottom
    // row first, with its placement and advance. Made without GL, on any thread.
    struct CGlyph {
        bool rendered = false;
        int width = 0;
        int rows = 0;
        float originX = 0.0f;
        float originY = 0.0f;
        float advance = 0.0f;
        std::vector<unsigned char> bits;
    };
    struct CGlyphs {
        bool found = false;  // the face name resolved
        bool rendered = false;  // FreeType opened the face
        Face face;
        std::array<CGlyph, 256> glyphs;
    };
    static std::shared_ptr<const CGlyphs> RenderGlyphs(const char* faceName, int pixelHeight);

    CGLTxtFontSDL(void* window, const char* faceName, int pixelHeight);

    bool Create() override;
    float CharWidth(char c) override;
    float TextWidth(const char* text, int n) override;
    float Height() override;

    static bool ResolveFace(const char* faceName, Face& face);
    static bool IsTrueType(const Face& face) { return face.format == "TrueType"; }
    static void ShowWarning(const char* caption, const char* text);

    // Seams for tests; the defaults are the functions above.
    std::function<bool(const Face&)> isTrueType = IsTrueType;
    std::function<void(const char* caption, const char* text)> warn = ShowWarning;
    // Glyphs rendered ahead for this face and height; without them Create renders its own.
    std::shared_ptr<const CGlyphs> ahead;

private:
    void BuildLists(const CGlyphs& glyphs);
};
