// The bitmap font on fontconfig and FreeType: the face name is resolved through fontconfig, each
// glyph is rendered as a one-bit bitmap into its display list, and a face that is not TrueType
// raises the warning box once per creation (creation still succeeds).
#pragma once

#include <functional>
#include <string>

#include "CGLTxtFont.h"

class CGLTxtFontSDL : public CGLTxtFont {
public:
    // The resolved face: file, index in the file and fontconfig's format name ("TrueType", ...).
    struct Face {
        std::string file;
        int index = 0;
        std::string format;
    };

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

private:
    void BuildLists(const Face& face);
};
