// Renders a TrueType font into the game's texture-font atlas (512 x 512 RGBA, white glyphs with
// their coverage as alpha) and writes the metrics document for codes 32...126.
//   make-font-atlas FONT.ttf PIXELS OUT_DIR    writes OUT_DIR/atlas.png and OUT_DIR/metrics.xml
// Each glyph cell is 34 texels high, 6 below the baseline and 28 above; file row 0 is the
// texture's t = 0, so a cell's bottom row comes first in the file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kAtlas = 512;
constexpr int kAscent = 28;
constexpr int kDescent = 6;
constexpr int kCell = kAscent + kDescent;
constexpr int kGap = 2;  // empty texels between cells, so that mipmaps do not bleed
constexpr int kFirst = 32;
constexpr int kLast = 126;

double Units(double texels)
{
    return texels * 10000.0 / kAtlas;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-font-atlas FONT.ttf PIXELS OUT_DIR\n");
        return 2;
    }
    const int pixels = std::atoi(argv[2]);
    const std::string outDir = argv[3];

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "make-font-atlas: cannot open %s\n", argv[1]);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));

    std::vector<unsigned char> rgba(static_cast<size_t>(kAtlas) * kAtlas * 4, 0);
    for (size_t k = 0; k < rgba.size(); k += 4)
        rgba[k] = rgba[k + 1] = rgba[k + 2] = 255;

    std::string xml = "<?xml version=\"1.0\" ?>\n";
    char line[256];
    std::snprintf(line, sizeof line,
                  "<header name=\"%s\" charFirst=\"%d\" charLast=\"%d\" ascent=\"%f\" "
                  "descent=\"%f\" />\n",
                  face->family_name, kFirst, kLast, Units(kAscent), Units(kDescent));
    xml += line;

    int cellX = kGap;
    int cellY = kGap;
    int clipped = 0;
    for (int code = kFirst; code <= kLast; ++code) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) {
            std::fprintf(stderr, "make-font-atlas: no glyph for %d\n", code);
            return 1;
        }
        const FT_GlyphSlot g = face->glyph;
        const int advance = static_cast<int>((g->advance.x + 32) >> 6);
        if (cellX + advance + kGap > kAtlas) {
            cellX = kGap;
            cellY += kCell + kGap;
        }
        if (cellY + kCell > kAtlas) {
            std::fprintf(stderr, "make-font-atlas: the glyphs do not fit\n");
            return 1;
        }
        const FT_Bitmap& bm = g->bitmap;
        for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
            // Height of this bitmap row in the cell, counted from the cell's bottom.
            const int up = kDescent + g->bitmap_top - 1 - r;
            for (int c = 0; c < static_cast<int>(bm.width); ++c) {
                const unsigned char a = bm.buffer[r * bm.pitch + c];
                const int x = g->bitmap_left + c;
                if (a == 0)
                    continue;
                if (up < 0 || up >= kCell || x < 0 || x >= advance) {
                    ++clipped;
                    continue;
                }
                const size_t at = (static_cast<size_t>(cellY + up) * kAtlas + cellX + x) * 4;
                rgba[at + 3] = a;
            }
        }
        std::snprintf(line, sizeof line, "<char idx=\"%d\" width=\"%f\" tx=\"%f\" ty=\"%f\" />\n",
                      code, Units(advance), Units(cellX), Units(cellY));
        xml += line;
        cellX += advance + kGap;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    if (lodepng_encode32_file((outDir + "/atlas.png").c_str(), rgba.data(), kAtlas, kAtlas) != 0) {
        std::fprintf(stderr, "make-font-atlas: cannot write %s/atlas.png\n", outDir.c_str());
        return 1;
    }
    std::FILE* f = std::fopen((outDir + "/metrics.xml").c_str(), "wb");
    if (!f || std::fwrite(xml.data(), 1, xml.size(), f) != xml.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make-font-atlas: cannot write %s/metrics.xml\n", outDir.c_str());
        return 1;
    }
    std::printf("%d covered texels outside their cells\n", clipped);
    return 0;
}
