// The texture font: a 512-texel-wide glyph atlas and its metrics, both built into the program.
// Text space: one unit is as many pixels as the atlas is wide, so one texel covers one pixel;
// positions are fractions 0...1 of the window from its bottom-left corner.
#pragma once

#include <cstddef>
#include <vector>

#include "CGTex2.h"
#include "CVector4.h"

struct CGLTexFontMetrics {
    struct Glyph {
        float width = 0.0f;  // advance
        float tx = 0.0f;  // lower-left corner of the glyph cell in the atlas
        float ty = 0.0f;
    };

    void Reset();
    bool Parse(const char* xml);

    float ascent = 0.0f;
    float descent = 0.0f;
    int charFirst = 0;
    int charLast = 0;
    Glyph glyphs[256];
    char name[256] = {};
    bool valid = false;
    bool error = false;
};

class CGLTexFont {
public:
    // The PNG atlas decoded to 8-bit RGBA rows: no GL, so any thread may do it ahead.
    struct CDecodedAtlas {
        std::vector<unsigned char> rgba;
        unsigned width = 0;
        unsigned height = 0;
        bool decoded = false;
    };
    static CDecodedAtlas DecodeAtlas(const unsigned char* png, size_t size);

    // Decodes the PNG atlas and adds its texture to the list; false leaves the font without one.
    bool LoadAtlas(const unsigned char* png, size_t size, CGTexList& textures);
    bool LoadAtlas(const CDecodedAtlas& atlas, CGTexList& textures);
    bool LoadMetrics(const char* xml);
    // The list deleted the atlas: draw nothing until the next LoadAtlas.
    void ForgetTexture() { texture = nullptr; }
    bool HasTexture() const { return texture != nullptr; }

    void Begin();
    void End();
    // n < 0: up to the end of the text; drawing also stops at a NUL.
    void Print(const char* text, int n = -1);
    float Width(const char* text, int n = -1) const;
    CVector4<float> TransformPoint(float x, float y) const;
    // Height of a line, as a fraction of the window height.
    float LineHeight() const { return (metrics.ascent + metrics.descent) / unitY; }

    CGTex2* texture = nullptr;  // owned by the stage's texture list
    CVector4<float> pos{0.0f, 0.0f, 0.0f};
    CVector4<float> scale{1.0f, 1.0f, 1.0f};
    CVector4<float> origin{0.0f, 0.0f, 0.0f};
    int align = 0;  // 0: pos.x is where the string starts; 1: where it ends
    CGLTexFontMetrics metrics;
    float unitX = 1.0f;
    float unitY = 1.0f;

private:
    const CGLTexFontMetrics::Glyph& GlyphOf(char c) const;
    bool Scaled() const { return scale.x != 1.0f || scale.y != 1.0f; }
};
