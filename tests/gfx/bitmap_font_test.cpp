#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "CGLTxtFontSDL.h"
#include "GlFixture.h"

namespace {

class BitmapFont : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        font.warn = [this](const char* caption, const char* text) {
            warnings.push_back(std::string(caption) + ": " + text);
        };
    }

    CGLTxtFontSDL font{nullptr, "Arial", 9};
    std::vector<std::string> warnings;
};

TEST_F(BitmapFont, ArialResolvesToATrueTypeFace)
{
    CGLTxtFontSDL::Face face;
    ASSERT_TRUE(CGLTxtFontSDL::ResolveFace("Arial", face));
    EXPECT_TRUE(CGLTxtFontSDL::IsTrueType(face)) << face.file << " is " << face.format;
}

TEST_F(BitmapFont, BuildsListsAndWidths)
{
    EXPECT_FALSE(font.Create()) << "no window, no font";
    font.device = window;
    ASSERT_TRUE(font.Create());
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(font.listCount, 256);
    ASSERT_NE(font.listBase, 0u);
    EXPECT_TRUE(glIsList(font.listBase + 'A'));
    EXPECT_GT(font.CharWidth('A'), 0.0f);
    EXPECT_EQ(font.TextWidth("", 0), 0.0f);
    // Exact comparison: a text's width is the plain sum of its character widths, with no kerning
    // for the pair AW.
    EXPECT_EQ(font.TextWidth("AW", 2), font.CharWidth('A') + font.CharWidth('W'));
    EXPECT_EQ(font.Height(), 9.0f);

    // The first lists are released before new ones are made.
    const unsigned first = font.listBase;
    ASSERT_TRUE(font.Create());
    EXPECT_TRUE(glIsList(font.listBase + 'A'));
    // GL may hand out the freed names again; only a different base lets the old list be seen as
    // gone.
    if (font.listBase != first) {
        EXPECT_FALSE(glIsList(first + 'A'));
    }
    EXPECT_TRUE(font.Release());
    EXPECT_EQ(font.listBase, 0u);
}

TEST_F(BitmapFont, FaceThatIsNotTrueTypeWarnsOncePerCreation)
{
    font.device = window;
    // Forces the failing answer whatever fonts are installed; Create warns but still succeeds.
    font.isTrueType = [](const CGLTxtFontSDL::Face&) { return false; };
    EXPECT_TRUE(font.Create());
    EXPECT_TRUE(font.Create());
    EXPECT_EQ(warnings, (std::vector<std::string>{"ERROR: Kein TrueType-Font!",
                                                  "ERROR: Kein TrueType-Font!"}));
}

// The window has the glyphs rendered on a thread of their own before it has a context: a font
// made from them is the font Create makes on its own, warning included.
TEST_F(BitmapFont, GlyphsRenderedAheadMakeTheSameFont)
{
    for (const char* face : {"Arial", static_cast<const char*>(nullptr)}) {
        const std::string what = face ? face : "no face";
        std::vector<std::string> ownWarnings;
        CGLTxtFontSDL own(window, face, 9);
        own.warn = [&](const char* caption, const char* text) {
            ownWarnings.push_back(std::string(caption) + ": " + text);
        };
        ASSERT_TRUE(own.Create());

        warnings.clear();
        CGLTxtFontSDL made(window, face, 9);
        made.warn = font.warn;
        made.ahead = std::async(std::launch::async, CGLTxtFontSDL::RenderGlyphs, face, 9).get();
        ASSERT_TRUE(made.Create());
        EXPECT_EQ(warnings, ownWarnings) << what;
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(made.CharWidth(static_cast<char>(code)),
                      own.CharWidth(static_cast<char>(code)))
                << what << " " << code;
        }
        EXPECT_EQ(glIsList(made.listBase + 'A'), glIsList(own.listBase + 'A')) << what;
        if (face) {
            ASSERT_TRUE(made.ahead->found);
            const CGLTxtFontSDL::CGlyph& a = made.ahead->glyphs['A'];
            EXPECT_TRUE(a.rendered);
            EXPECT_GT(a.width, 0);
            EXPECT_GT(a.rows, 0);
            EXPECT_NE(std::count(a.bits.begin(), a.bits.end(), 0), static_cast<long>(a.bits.size()))
                << "the glyph has ink";
        }
    }
}

}  // namespace
