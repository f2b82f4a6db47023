// Text drawn as the game draws it (white, strength as alpha) over every surface the screens put
// behind text, read back from the frame buffer: the lettering must stand out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "CGLTexFont.h"
#include "EmbeddedFile.h"
#include "GlFixture.h"

namespace {

const EmbeddedFile* FontFile(const std::string& name)
{
    for (size_t k = 0; k < kFontFilesCount; ++k)
        if (name == kFontFiles[k].name)
            return &kFontFiles[k];
    return nullptr;
}

// Relative luminance of an 8-bit sRGB colour.
double Luminance(const std::array<int, 3>& rgb)
{
    double sum = 0.0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double c = rgb[static_cast<size_t>(k)] / 255.0;
        sum += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void FillWindow(float r, float g, float b, float a)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    DrawRect(0.0f, 0.0f, 376.0f, 798.0f);
}

class TextContrast : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        const EmbeddedFile* atlas = FontFile("atlas");
        const EmbeddedFile* metrics = FontFile("metrics");
        ASSERT_TRUE(atlas && metrics);
        ASSERT_TRUE(font.LoadAtlas(atlas->data, atlas->size, textures));
        ASSERT_TRUE(font.LoadMetrics(metrics->Text()));
        textures.UploadAll();
    }

    CGTexList textures;
    CGLTexFont font;
};

TEST_F(TextContrast, TextStandsOutOnEverySurfaceBehindIt)
{
    struct Surface {
        const char* what;
        std::function<void()> draw;  // over the clear colour
    };
    const Surface surfaces[] = {
        {"background", [] {}},
        // A banner: the veil, then the white band the text sits on.
        {"banner band",
         [] {
             FillWindow(0, 0, 0, 0.7f);
             FillWindow(1, 1, 1, 0.75f);
         }},
        {"empty cell", [] { FillWindow(0.2f, 0.2f, 0.2f, 1); }},
        {"orange block", [] { FillWindow(1.0f, 0.7f, 0.0f, 1); }},
        {"green block", [] { FillWindow(0.5f, 1.0f, 0.0f, 1); }},
    };
    for (float scale : {1.0f, 0.7f}) {
        for (const Surface& s : surfaces) {
            glClear(GL_COLOR_BUFFER_BIT);
            s.draw();
            const std::array<int, 3> behind = Pixel(kWidth / 2, 20);

            const char* text = "VORNIK score 1234 Wg";
            font.scale = CVector4<float>(scale, scale, 1.0f);
            font.pos = CVector4<float>(0.05f, 0.5f, 0.0f);
            font.Begin();
            font.Print(text);
            const CVector4<float> lo = font.TransformPoint(font.pos.x, font.pos.y);
            const CVector4<float> hi = font.TransformPoint(
                font.pos.x + font.Width(text) / font.unitX, font.pos.y + font.LineHeight());
            font.End();

            // In window pixels: one text-space unit is 512 pixels.
            const int x0 = static_cast<int>(lo.x * 512), x1 = static_cast<int>(hi.x * 512);
            const int y0 = static_cast<int>(lo.y * 512), y1 = static_cast<int>(hi.y * 512);
            ASSERT_LT(x1, kWidth);
            std::vector<double> lum;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    lum.push_back(Luminance(Pixel(x, y)));
            ASSERT_GT(lum.size(), 1000u);
            // Not a lone texel: the darkest and the lightest 3 % of the text's box, the glyphs'
            // strokes and their outline.
            std::sort(lum.begin(), lum.end());
            const double ink = lum[lum.size() * 3 / 100];
            const double halo = lum[lum.size() * 97 / 100];
            const double back = Luminance(behind);
            const double inkOnBack = Contrast(ink, back);
            const double haloOnBack = Contrast(halo, back);
            const double inkOnHalo = Contrast(ink, halo);
            std::printf(
                "scale %.1f %-13s behind (%3d,%3d,%3d): ink/behind %5.2f  outline/behind "
                "%5.2f  ink/outline %5.2f\n",
                scale, s.what, behind[0], behind[1], behind[2], inkOnBack, haloOnBack, inkOnHalo);
            // The glyph against its outline, and the lettering's edge against the surface.
            EXPECT_GE(inkOnHalo, 4.5) << s.what << " at scale " << scale;
            EXPECT_GE(std::max(inkOnBack, haloOnBack), 4.5) << s.what << " at scale " << scale;
        }
    }
}

}  // namespace
