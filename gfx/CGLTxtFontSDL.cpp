#include "CGLTxtFontSDL.h"

#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/gl.h>

#include <vector>

#include "StartMarks.h"

CGLTxtFontSDL::CGLTxtFontSDL(void* window, const char* faceName, int pixelHeight)
{
    device = window;
    face = faceName;
    height = pixelHeight;
}

void CGLTxtFontSDL::ShowWarning(const char* caption, const char* text)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

bool CGLTxtFontSDL::Create()
{
    if (!device)
        return false;
    Release();
    listBase = glGenLists(256);
    listCount = 256;

    const std::shared_ptr<const CGlyphs> glyphs = ahead ? ahead : RenderGlyphs(face, height);
    StartMarks::Mark("bitmap font glyphs");
    if (glyphs->found)
        BuildLists(*glyphs);
    StartMarks::Mark("bitmap font lists");
    if (!glyphs->found || !isTrueType(glyphs->face))
        warn("ERROR", "Kein TrueType-Font!");
    return true;
}

std::shared_ptr<const CGLTxtFontSDL::CGlyphs> CGLTxtFontSDL::RenderGlyphs(const char* faceName,
                                                                          int pixelHeight)
{
    auto glyphs = std::make_shared<CGlyphs>();
    glyphs->found = faceName && ResolveFace(faceName, glyphs->face);
    if (!glyphs->found)
        return glyphs;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyphs;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, glyphs->face.file.c_str(), glyphs->face.index, &ftFace) != 0) {
        FT_Done_FreeType(library);
        return glyphs;
    }
    glyphs->rendered = true;
    FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(pixelHeight));
    for (unsigned code = 0; code < 256; ++code) {
        // Codes are Latin-1, the nearest to the ANSI character set.
        if (FT_Load_Char(ftFace, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_GlyphSlot g = ftFace->glyph;
        const FT_Bitmap& bm = g->bitmap;
        CGlyph& glyph = glyphs->glyphs[code];
        const int stride = static_cast<int>((bm.width + 7) / 8);
        const int h = static_cast<int>(bm.rows);
        glyph.bits.assign(static_cast<size_t>(stride * h) + 1, 0);
        // glBitmap takes the bottom row first.
        for (int r = 0; r < h; ++r)
            for (int b = 0; b < stride; ++b)
                glyph.bits[static_cast<size_t>((h - 1 - r) * stride + b)] =
                    bm.buffer[r * bm.pitch + b];
        glyph.rendered = true;
        glyph.width = static_cast<int>(bm.width);
        glyph.rows = h;
        glyph.originX = static_cast<float>(-g->bitmap_left);
        glyph.originY = static_cast<float>(h - g->bitmap_top);
        glyph.advance = static_cast<float>(g->advance.x) / 64.0f;
    }
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
    return glyphs;
}

void CGLTxtFontSDL::BuildLists(const CGlyphs& glyphs)
{
    for (auto& w : widths)
        w = 0.0f;
    if (!glyphs.rendered)
        return;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    for (unsigned code = 0; code < 256; ++code) {
        const CGlyph& glyph = glyphs.glyphs[code];
        glNewList(listBase + code, GL_COMPILE);
        if (glyph.rendered) {
            glBitmap(glyph.width, glyph.rows, glyph.originX, glyph.originY, glyph.advance, 0.0f,
                     glyph.bits.data());
            widths[code] = glyph.advance;
        }
        glEndList();
    }
    glPopClientAttrib();
}

float CGLTxtFontSDL::CharWidth(char c)
{
    // The cast keeps codes above 127 from becoming negative indices where char is signed.
    return widths[static_cast<unsigned char>(c)];
}

float CGLTxtFontSDL::TextWidth(const char* text, int n)
{
    float sum = 0.0f;
    for (int k = 0; k < n && text[k] != '\0'; ++k)
        sum += widths[static_cast<unsigned char>(text[k])];
    return sum;
}

float CGLTxtFontSDL::Height()
{
    return static_cast<float>(height);
}
