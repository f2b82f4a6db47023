/*
 * Checks the textured font from two sides: the glyph quads it draws, captured in feedback mode and
 * compared in window pixels, and the parsing of its metrics, which needs no GL context. The
 * TextureFont tests load the embedded atlas and metrics and upload the texture before printing,
 * and they print between Begin and End. Positions are fractions of the window, while widths are in
 * text space, where one unit is 512 pixels; unitX and unitY convert between the two.
 */
#include <cmath>
#include <string>

#include "CGLTexFont.h"
#include "EmbeddedFile.h"
#include "GlFixture.h"

namespace {

// A reference cannot say "not found", so a missing name marks the test as failed and the first
// file stands in to let the caller go on. The table must hold at least one file.
const EmbeddedFile& FontFile(const std::string& name)
{
    for (size_t k = 0; k < kFontFilesCount; ++k)
        if (name == kFontFiles[k].name)
            return kFontFiles[k];
    ADD_FAILURE() << "no font file " << name;
    return kFontFiles[0];
}

class TextureFont : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        const EmbeddedFile& atlas = FontFile("atlas");
        ASSERT_TRUE(font.LoadAtlas(atlas.data, atlas.size, textures));
        ASSERT_TRUE(font.LoadMetrics(FontFile("metrics").Text()));
        // Creates the texture objects, so it needs the context from GlFixture::SetUp and the atlas
        // already in the list.
        textures.UploadAll();
    }

    // The glyph quads Print draws, in window pixels.
    std::vector<Box> Printed(const char* text, int n = -1)
    {
        // Begin and End stay outside the capture, so the boxes come from Print alone. The default
        // n of -1 prints the whole text.
        font.Begin();
        const auto v = Feedback([&] { font.Print(text, n); });
        font.End();
        return QuadBoxes(v);
    }

    // Declared before the font so that it is destroyed after it: the font works with a texture
    // that was put in this list.
    CGTexList textures;
    CGLTexFont font;
};

TEST_F(TextureFont, EmbeddedFontHasTheGameMetrics)
{
    const CGLTexFontMetrics& m = font.metrics;
    EXPECT_FALSE(m.error);
    EXPECT_EQ(m.charFirst, 32);
    EXPECT_EQ(m.charLast, 126);
    // 28 pixels above the base line and 6 below it make the line height of 34 used in the other
    // tests.
    EXPECT_FLOAT_EQ(m.ascent * 512, 28.0f);
    EXPECT_FLOAT_EQ(m.descent * 512, 6.0f);
    ASSERT_NE(font.texture, nullptr);
    EXPECT_EQ(font.texture->width, 512);
    EXPECT_EQ(font.texture->height, 512);
    for (int c = 32; c <= 126; ++c) {
        const auto& g = m.glyphs[c];
        EXPECT_GT(g.width, 0.0f) << c;
        // Texture coordinates end at 1, so a glyph cell past that would show texels from outside
        // the atlas.
        EXPECT_LE(g.tx + g.width, 1.0f) << c;
        EXPECT_LE(g.ty + m.ascent + m.descent, 1.0f) << c;
    }
    // The layouts need the name on the status line and the widest menu entry to fit.
    font.Begin();
    // Dividing by unitX turns a text-space width into a share of the window's width: the name may
    // take less than 90 % of it.
    EXPECT_LT(font.Width("VORNIK HIGHSCORE") / font.unitX, 0.9f);
    EXPECT_LT(0.7f * font.Width(" If there are other colored") / font.unitX, 0.85f);
    EXPECT_NEAR(font.LineHeight(), 34.0f / 798, 1e-6);
    font.End();
}

TEST_F(TextureFont, WidthEqualsTheAdvanceOfPrinting)
{
    font.pos = CVector4<float>(0.1f, 0.5f, 0.0f);
    const char* text = "score 1234 Wg_";
    for (int n : {1, 5, 14}) {
        const auto boxes = Printed(text, n);
        // Spaces give quads too, so there is one box per character; the full text has 14.
        ASSERT_EQ(boxes.size(), static_cast<size_t>(n));
        const float width = font.Width(text, n) * 512;  // pixels: one texel per pixel
        EXPECT_NEAR(boxes.back().x1 - boxes[0].x0, width, 1e-3) << n;
        // Neighbouring quads share an edge. This is why the summed width can equal the distance
        // from the first left edge to the last right edge.
        for (size_t k = 1; k < boxes.size(); ++k)
            EXPECT_FLOAT_EQ(boxes[k].x0, boxes[k - 1].x1) << "no gap before glyph " << k;
        EXPECT_NEAR(boxes[0].x0, 0.1f * kWidth, 1e-3);
        EXPECT_NEAR(boxes[0].y0, 0.5f * kHeight, 1e-3);
        EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, 34.0f, 1e-3);
    }
}

TEST_F(TextureFont, RightAlignedTextEndsAtItsPosition)
{
    font.pos = CVector4<float>(0.9f, 0.9f, 0.0f);
    // With align 1 the position is the text's right end: 0.9 x 376 = 338.4 pixels.
    font.align = 1;
    const auto boxes = Printed("VORNIK");
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_NEAR(boxes.back().x1, 0.9f * kWidth, 1e-3);

    // And on screen: dark text on the clear colour, nothing right of its end.
    font.Begin();
    glColor4f(0, 0, 0, 1);
    font.Print("VORNIK");
    font.End();
    const int endX = static_cast<int>(0.9f * kWidth);
    // 0.9 x 798 = 718.2 is the bottom of the line; skipping the 6 pixels of descent puts the scan
    // on the letters' bodies, rows 724 to 743.
    const int baseY = static_cast<int>(0.9f * kHeight) + 6;
    int lit = 0;
    for (int x = endX - 60; x < endX + 20; ++x)
        for (int y = baseY; y < baseY + 20; ++y)
            if (Pixel(x, y)[0] < 128) {
                ++lit;
                EXPECT_LT(x, endX) << "text past its end at " << x << ", " << y;
            }
    // Without a minimum of dark pixels the loop would also pass on a screen with no text at all.
    EXPECT_GT(lit, 50);
}

TEST_F(TextureFont, ScaledWindowKeepsTheLayoutOfText)
{
    font.pos = CVector4<float>(0.9f, 0.9f, 0.0f);
    font.align = 1;
    // The reference at scale 1, against which the scaled boxes are measured.
    const auto layout = Printed("VORNIK");
    const float unitX = font.unitX;
    const float unitY = font.unitY;
    for (double scale : {2.0, 1.25, 768.0 / 798}) {
        SetPixelScale(scale);
        // Must follow SetPixelScale: the new scale reaches the drawing through the viewport set
        // here.
        SetupProjection(kWidth, kHeight);
        const auto boxes = Printed("VORNIK");
        // The units belong to the layout, not to the window's real pixels, so a scale must leave
        // them exactly as they were.
        EXPECT_EQ(font.unitX, unitX) << scale;
        EXPECT_EQ(font.unitY, unitY) << scale;
        ASSERT_EQ(boxes.size(), layout.size());
        // Viewport of round(376·s) x round(798·s): each axis scales by its own rounding.
        const double sx = std::lround(kWidth * scale) / double(kWidth);
        // For 768 / 798 the width 361.86 rounds to 362, so sx is about 0.9628 while sy is about
        // 0.9624. One common factor would be off by more than 0.1 pixel at the right edge.
        const double sy = std::lround(kHeight * scale) / double(kHeight);
        for (size_t k = 0; k < boxes.size(); ++k) {
            EXPECT_NEAR(boxes[k].x0, layout[k].x0 * sx, 1e-2) << scale;
            EXPECT_NEAR(boxes[k].x1, layout[k].x1 * sx, 1e-2) << scale;
            EXPECT_NEAR(boxes[k].y0, layout[k].y0 * sy, 1e-2) << scale;
            EXPECT_NEAR(boxes[k].y1, layout[k].y1 * sy, 1e-2) << scale;
        }
    }
    // The scale is not part of the GL context, so a new context would not reset it; it is put back
    // for the tests that follow.
    SetPixelScale(1.0);
    SetupProjection(kWidth, kHeight);
}

TEST_F(TextureFont, CharactersOutsideTheRangeAreSpaces)
{
    font.pos = CVector4<float>(0.2f, 0.2f, 0.0f);
    // The bytes 0x01, newline and 0xE9 lie outside 32 to 126. The escape for 0xE9 ends before z,
    // which is no hex digit.
    const auto odd = Printed("a\x01\n\xe9z");
    const auto plain = Printed("a   z");
    ASSERT_EQ(odd.size(), plain.size());
    for (size_t k = 0; k < odd.size(); ++k) {
        EXPECT_EQ(odd[k].x0, plain[k].x0) << k;
        EXPECT_EQ(odd[k].x1, plain[k].x1) << k;
    }
    EXPECT_EQ(font.Width("a\x01\n\xe9z"), font.Width("a   z"));
}

TEST_F(TextureFont, ScaleShrinksGlyphsAndTheirDistanceFromTheCorner)
{
    font.pos = CVector4<float>(0.5f, 0.5f, 0.0f);
    const auto plain = Printed("Ok");
    font.scale = CVector4<float>(0.7f, 0.7f, 1.0f);
    const auto scaled = Printed("Ok");
    ASSERT_EQ(plain.size(), scaled.size());
    for (size_t k = 0; k < plain.size(); ++k) {
        // The scale works from the window's corner and so moves the text too: a left edge at 188
        // goes to 0.7 x 188 = 131.6.
        EXPECT_NEAR(scaled[k].x0, 0.7f * plain[k].x0, 1e-3) << k;
        EXPECT_NEAR(scaled[k].y0, 0.7f * plain[k].y0, 1e-3) << k;
        EXPECT_NEAR(scaled[k].x1, 0.7f * plain[k].x1, 1e-3) << k;
        EXPECT_NEAR(scaled[k].y1, 0.7f * plain[k].y1, 1e-3) << k;
    }
    font.Begin();
    // The point (1, 1) is the window's far corner, so its image is the scale times the units.
    const CVector4<float> p = font.TransformPoint(1, 1);
    EXPECT_NEAR(p.x, 0.7f * font.unitX, 1e-6);
    EXPECT_NEAR(p.y, 0.7f * font.unitY, 1e-6);
    font.End();
}

TEST_F(TextureFont, WithoutATextureNothingIsDrawn)
{
    CGLTexFont bare;
    const unsigned char notPng[] = "not a png";
    EXPECT_FALSE(bare.LoadAtlas(notPng, sizeof notPng, textures));
    // A failed load must not leave an entry behind in the shared list.
    EXPECT_EQ(textures.Size(), 1u);  // only the fixture's atlas
    bare.LoadMetrics(FontFile("metrics").Text());
    bare.Begin();
    // With no texture the unit is 1 and not 0, so callers can still divide a width by it.
    EXPECT_EQ(bare.unitX, 1.0f);
    EXPECT_TRUE(Feedback([&] { bare.Print("text"); }).empty());
    bare.End();
    // The same must hold for a font that had its atlas: the metrics are still loaded, but no quad
    // may come out.
    font.ForgetTexture();
    EXPECT_TRUE(Printed("text").empty());
}

TEST(TextureFontMetrics, CodesAbove127TakeTheFirstGlyphEvenInsideTheRange)
{
    // Widths come from the metrics alone, so there is no fixture, atlas or Begin here.
    CGLTexFont font;
    ASSERT_TRUE(font.LoadMetrics(
        "<header name=\"F\" charFirst=\"32\" charLast=\"255\" ascent=\"500\" descent=\"100\" />"
        "<char idx=\"32\" width=\"100\" /><char idx=\"127\" width=\"50\" />"
        "<char idx=\"233\" width=\"300\" />"));
    // Code 127 still has its own glyph, of width 50. Code 233 takes the width 100 of glyph 32, the
    // first one, although the text defines 300 for it.
    EXPECT_FLOAT_EQ(font.Width("\x7f") * 10000, 50);
    EXPECT_FLOAT_EQ(font.Width("\xe9") * 10000, 100);
}

TEST(TextureFontMetrics, ParsesHeaderAndCharsByTheirRules)
{
    const std::string header =
        "<header name=\"F\" charFirst=\"32\" charLast=\"126\" ascent=\"500\" descent=\"100\" />";
    struct Case {
        const char* what;
        std::string xml;
        // Two separate answers: valid says whether the header can be used, error whether the text
        // broke a rule on the way. A header with its values out of range gives neither, while an
        // unknown attribute gives both.
        bool valid, error;
        float widthA;  // of 'A', in 1/10000
    };
    // Order matters: a char needs the header before it and its idx before its width. An error does
    // not end the parse: the unknown group sets it, yet the char inside still gets 300. charLast
    // may be 256 but not 257, and a char with idx 256 is refused while the next one counts. The
    // line height is ascent plus descent, so 5 and -5 give the zero that makes a header invalid.
    const Case cases[] = {
        {"plain", header + "<char idx=\"65\" width=\"200\" tx=\"10\" ty=\"20\" />", true, false,
         200},
        {"three attributes",
         "<header charFirst=\"32\" charLast=\"126\" ascent=\"500\" /><char idx=\"65\" "
         "width=\"200\" />",
         false, true, 0},
        {"unknown header attribute",
         "<header name=\"F\" charFirst=\"32\" charLast=\"126\" ascent=\"500\" descent=\"100\" "
         "size=\"3\" />",
         true, true, 0},
        {"charLast too big",
         "<header name=\"F\" charFirst=\"32\" charLast=\"257\" ascent=\"5\" descent=\"1\" />",
         false, false, 0},
        {"first not below last",
         "<header name=\"F\" charFirst=\"65\" charLast=\"65\" ascent=\"5\" descent=\"1\" />", false,
         false, 0},
        {"zero line height",
         "<header name=\"F\" charFirst=\"32\" charLast=\"126\" ascent=\"5\" descent=\"-5\" />",
         false, false, 0},
        {"negative charFirst kept out",
         "<header name=\"F\" charFirst=\"-3\" charLast=\"126\" ascent=\"5\" descent=\"1\" />"
         "<char idx=\"0\" width=\"7\" />",
         true, false, 0},
        {"char before header", "<char idx=\"65\" width=\"200\" />" + header, true, true, 0},
        {"idx out of range", header + "<char idx=\"20\" width=\"200\" />", true, true, 0},
        {"width before idx", header + "<char width=\"200\" idx=\"65\" />", true, true, 0},
        {"unknown element", header + "<glyph idx=\"65\" />", true, true, 0},
        {"nested chars are visited", header + "<group><char idx=\"65\" width=\"300\" /></group>",
         true, true, 300},
        {"glyph 256 does not exist",
         "<header name=\"F\" charFirst=\"32\" charLast=\"256\" ascent=\"5\" descent=\"1\" />"
         "<char idx=\"256\" width=\"9\" /><char idx=\"65\" width=\"100\" />",
         true, true, 100},
    };
    for (const Case& c : cases) {
        CGLTexFontMetrics m;
        m.glyphs[65].width = 123.0f;  // a parse starts from zero
        EXPECT_EQ(m.Parse(c.xml.c_str()), c.valid) << c.what;
        // The flag must agree with the returned value, since later users of the metrics see only
        // the flag.
        EXPECT_EQ(m.valid, c.valid) << c.what;
        EXPECT_EQ(m.error, c.error) << c.what;
        EXPECT_FLOAT_EQ(m.glyphs[65].width * 10000, c.widthA) << c.what;
    }

    CGLTexFontMetrics m;
    // The text is a temporary that is gone after this statement, so the name compared next must be
    // held by m itself.
    m.Parse((header + "<char idx=\"65\" width=\"200\" tx=\"10\" ty=\"20\" />").c_str());
    EXPECT_STREQ(m.name, "F");
    // Lengths are given in 1/10000: 500 becomes 0.05, and the glyph's offsets 10 and 20 become
    // 0.001 and 0.002.
    EXPECT_FLOAT_EQ(m.ascent, 0.05f);
    EXPECT_FLOAT_EQ(m.glyphs[65].tx, 0.001f);
    EXPECT_FLOAT_EQ(m.glyphs[65].ty, 0.002f);
    EXPECT_EQ(m.charFirst, 32);
}

}  // namespace
