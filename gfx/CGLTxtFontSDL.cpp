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

    Face resolved;
    const bool found = face && ResolveFace(face, resolved);
    StartMarks::Mark("bitmap font lookup");
    if (found)
        BuildLists(resolved);
    StartMarks::Mark("bitmap font glyphs");
    if (!found || !isTrueType(resolved))
        warn("ERROR", "Kein TrueType-Font!");
    return true;
}

void CGLTxtFontSDL::BuildLists(const Face& resolved)
{
    for (auto& w : widths)
        w = 0.0f;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, resolved.file.c_str(), resolved.index, &ftFace) != 0) {
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(height));

    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    std::vector<unsigned char> rows;
    for (unsigned code = 0; code < 256; ++code) {
        // Codes are Latin-1, the nearest to the ANSI character set.
        glNewList(listBase + code, GL_COMPILE);
        if (FT_Load_Char(ftFace, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
            const FT_GlyphSlot g = ftFace->glyph;
            const FT_Bitmap& bm = g->bitmap;
            const int stride = static_cast<int>((bm.width + 7) / 8);
            const int h = static_cast<int>(bm.rows);
            rows.assign(static_cast<size_t>(stride * h) + 1, 0);
            // glBitmap takes the bottom row first.
            for (int r = 0; r < h; ++r)
                for (int b = 0; b < stride; ++b)
                    rows[static_cast<size_t>((h - 1 - r) * stride + b)] =
                        bm.buffer[r * bm.pitch + b];
            const float advance = static_cast<float>(g->advance.x) / 64.0f;
            glBitmap(static_cast<GLsizei>(bm.width), h, static_cast<float>(-g->bitmap_left),
                     static_cast<float>(h - g->bitmap_top), advance, 0.0f, rows.data());
            widths[code] = advance;
        }
        glEndList();
    }
    glPopClientAttrib();
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);
}

float CGLTxtFontSDL::CharWidth(char c)
{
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
