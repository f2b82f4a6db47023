#include "CGLTexFont.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <lodepng.h>
#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "GlState.h"

namespace {

constexpr float kUnitsPerAtlas = 10000.0f;

// Accepts only text that is a number to its last character, so "12x" and "" fail, and value is
// left untouched on failure.
bool ParseInt(const char* text, int& value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v > 0x7fffffffL || v < -0x7fffffffL)
        return false;
    value = static_cast<int>(v);
    return true;
}

// The XML counts in ten-thousandths of the atlas: "625" becomes 0.0625. Text that is no number
// gives 0 without an error.
float ParseReal(const char* text)
{
    return static_cast<float>(std::strtod(text, nullptr)) / kUnitsPerAtlas;
}

}  // namespace

void CGLTexFontMetrics::Reset()
{
    ascent = descent = 0.0f;
    charFirst = charLast = 0;
    for (auto& g : glyphs)
        g = Glyph();
    std::memset(name, 0, sizeof name);
    valid = false;
    error = false;
}

// The result says only whether a usable header was found. Malformed XML, unknown tags or
// attributes, and a char element without a valid header before it set error instead, and reading
// goes on.
bool CGLTexFontMetrics::Parse(const char* xml)
{
    Reset();
    TiXmlDocument doc;
    doc.Parse(xml);
    if (doc.Error())
        error = true;

    // Depth-first, in document order.
    const TiXmlNode* node = doc.FirstChild();
    while (node) {
        if (const TiXmlElement* e = node->ToElement()) {
            const char* tag = e->Value();
            if (std::strcmp(tag, "header") == 0) {
                int count = 0;
                for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next(), ++count) {
                    int v = 0;
                    if (std::strcmp(a->Name(), "name") == 0) {
                        // Copies at most size - 1 bytes; the last byte stays zero from Reset and
                        // ends a name that was cut.
                        std::strncpy(name, a->Value(), sizeof name - 1);
                    } else if (std::strcmp(a->Name(), "charFirst") == 0) {
                        if (ParseInt(a->Value(), v) && v > 0)
                            charFirst = v;
                    } else if (std::strcmp(a->Name(), "charLast") == 0) {
                        if (ParseInt(a->Value(), v) && v > 0)
                            charLast = v;
                    } else if (std::strcmp(a->Name(), "ascent") == 0) {
                        ascent = ParseReal(a->Value());
                    } else if (std::strcmp(a->Name(), "descent") == 0) {
                        descent = ParseReal(a->Value());
                    } else {
                        error = true;
                    }
                }
                // With these limits charFirst is at most 255, so GlyphOf's fallback stays inside
                // the table. A zero height would make each quad in Print flat.
                valid = count >= 4 && charLast <= 256 && charFirst < charLast &&
                        ascent + descent != 0.0f;
            } else if (std::strcmp(tag, "char") == 0 && valid) {
                // idx has to be the element's first attribute: until it has picked a glyph, width,
                // tx and ty have nowhere to go and count as errors.
                Glyph* glyph = nullptr;
                for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
                    int idx = 0;
                    if (std::strcmp(a->Name(), "idx") == 0) {
                        // A charLast of 256 is accepted, but there is no glyph 256 to write.
                        glyph = ParseInt(a->Value(), idx) && idx >= charFirst && idx <= charLast &&
                                        idx < 256
                                    ? &glyphs[idx]
                                    : nullptr;
                    } else if (std::strcmp(a->Name(), "width") == 0 && glyph) {
                        glyph->width = ParseReal(a->Value());
                    } else if (std::strcmp(a->Name(), "tx") == 0 && glyph) {
                        glyph->tx = ParseReal(a->Value());
                    } else if (std::strcmp(a->Name(), "ty") == 0 && glyph) {
                        glyph->ty = ParseReal(a->Value());
                    } else {
                        error = true;
                    }
                }
            } else {
                error = true;
            }
        }
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        // A node without children or a next sibling climbs until an ancestor has one. Reaching the
        // document itself ends the walk.
        while (node && !node->NextSibling())
            node = node->Parent() == &doc ? nullptr : node->Parent();
        if (node)
            node = node->NextSibling();
    }
    return valid;
}

CGLTexFont::CDecodedAtlas CGLTexFont::DecodeAtlas(const unsigned char* png, size_t size)
{
    CDecodedAtlas atlas;
    unsigned char* rgba = nullptr;
    if (lodepng_decode32(&rgba, &atlas.width, &atlas.height, png, size) == 0) {
        atlas.rgba.assign(rgba, rgba + size_t{4} * atlas.width * atlas.height);
        atlas.decoded = true;
    }
    std::free(rgba);
    return atlas;
}

bool CGLTexFont::LoadAtlas(const unsigned char* png, size_t size, CGTexList& textures)
{
    return LoadAtlas(DecodeAtlas(png, size), textures);
}

bool CGLTexFont::LoadAtlas(const CDecodedAtlas& atlas, CGTexList& textures)
{
    texture = nullptr;
    if (!atlas.decoded)
        return false;
    const unsigned w = atlas.width;
    const unsigned h = atlas.height;
    auto tex = std::make_unique<CGTex2>();
    tex->minFilter = GL_LINEAR_MIPMAP_LINEAR;
    tex->magFilter = GL_LINEAR;
    tex->wrapS = GL_CLAMP_TO_EDGE;
    tex->wrapT = GL_CLAMP_TO_EDGE;
    tex->type = GL_UNSIGNED_BYTE;
    tex->format = GL_RGBA;
    tex->components = 4;
    tex->width = static_cast<int>(w);
    tex->height = static_cast<int>(h);
    const bool copied = tex->SetPixels(atlas.rgba.data()) != nullptr;
    if (!copied)
        return false;
    texture = &textures.AddTexture(std::move(tex));
    return true;
}

bool CGLTexFont::LoadMetrics(const char* xml)
{
    return metrics.Parse(xml);
}

// Characters outside the range borrow the first glyph: with a range of 32 to 126, 'A' uses glyph
// 65 and byte 233 uses glyph 32.
const CGLTexFontMetrics::Glyph& CGLTexFont::GlyphOf(char c) const
{
    // Codes above 127 count as outside even below charLast, as they do where char is signed.
    int code = static_cast<unsigned char>(c);
    if (code < metrics.charFirst || code > metrics.charLast || code > 127)
        code = metrics.charFirst;
    return metrics.glyphs[code];
}

void CGLTexFont::Begin()
{
    // Attributes do not include the matrices, which is why those are pushed separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    if (texture && texture->width > 0) {
        // In layout pixels, so a texel stays one layout pixel at any window scale.
        int w = 0;
        int h = 0;
        LayoutViewport(w, h);
        // Both divide by the atlas width.
        unitX = static_cast<float>(w) / static_cast<float>(texture->width);
        unitY = static_cast<float>(h) / static_cast<float>(texture->width);
    } else {
        unitX = unitY = 1.0f;
    }

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one atlas width. A layout 1024 wide and an atlas 512 wide give unitX = 2, so a
    // glyph of width 0.0625 covers 32 layout pixels, just its 32 texels.
    glOrtho(0.0, unitX, 0.0, unitY, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void CGLTexFont::End()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Comes last, as it also restores the matrix mode that was current before Begin.
    glPopAttrib();
}

// A negative n measures up to the terminator. The sum is in atlas widths and ignores scale; divide
// by unitX to compare it with positions.
float CGLTexFont::Width(const char* text, int n) const
{
    float sum = 0.0f;
    for (int k = 0; (n < 0 || k < n) && text[k] != '\0'; ++k)
        sum += GlyphOf(text[k]).width;
    return sum;
}

// Follows the same steps as Print. With unitX = 2, origin.x = 1 and scale.x = 2, x = 0.75 becomes
// 1.5 and then 2.
CVector4<float> CGLTexFont::TransformPoint(float x, float y) const
{
    float X = unitX * x;
    float Y = unitY * y;
    if (Scaled()) {
        X = (X - origin.x) * scale.x + origin.x;
        Y = (Y - origin.y) * scale.y + origin.y;
    }
    return CVector4<float>(X, Y);
}

void CGLTexFont::Print(const char* text, int n)
{
    if (!texture)
        return;
    glBindTexture(GL_TEXTURE_2D, texture->name);
    float X = unitX * pos.x;
    const float Y = unitY * pos.y;
    // Here pos.x is the right edge of the text, before any scaling.
    if (align == 1)
        X -= Width(text, n);
    const float h = metrics.ascent + metrics.descent;
    const bool scaled = Scaled();

    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (int k = 0; (n < 0 || k < n) && text[k] != '\0'; ++k) {
        const CGLTexFontMetrics::Glyph& g = GlyphOf(text[k]);
        const float w = g.width;
        const CVector4<float> corners[4] = {
            {X, Y, pos.z}, {X + w, Y, pos.z}, {X + w, Y + h, pos.z}, {X, Y + h, pos.z}};
        const float s[4] = {g.tx, g.tx + w, g.tx + w, g.tx};
        const float t[4] = {g.ty, g.ty, g.ty + h, g.ty + h};
        for (int v = 0; v < 4; ++v) {
            CVector4<float> p = corners[v];
            // Scaling each corner about the one shared origin enlarges the whole line, gaps
            // included, instead of each glyph in its place.
            if (scaled)
                p = origin + (p - origin).Mul(scale);
            glTexCoord2f(s[v], t[v]);
            glVertex3f(p.x, p.y, p.z);
        }
        X += w;
    }
    glEnd();
}
