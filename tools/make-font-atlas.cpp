// Renders a TrueType font into the game's texture-font atlas (512 x 512 RGBA) and writes the
// metrics document for codes 32...126.
//   make-font-atlas FONT.ttf PIXELS OUT_DIR    writes OUT_DIR/atlas.png and OUT_DIR/metrics.xml
// The game's atlas and metrics are made, from the source folder, by
//   build/tools/make-font-atlas /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24 data/font
// Each glyph cell is 34 texels high, 6 below the baseline and 28 above; file row 0 is the
// texture's t = 0, so a cell's bottom row comes first in the file.
//
// The game draws text in white with its strength as alpha, so the atlas's own colours are what
// shows: dark glyphs with a light outline read on the pale background, on the banners' white
// band and over the board's dark and coloured cells alike. The outline is the glyph's coverage
// spread by two texels (solid for the first, soft for the second), kept inside the glyph's own
// cell; its alpha goes with the glyph's, so text fades as a whole.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lodepng.h>

#include <algorithm>
#include <cmath>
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
constexpr unsigned char kInk = 16;  // the glyph's grey
constexpr unsigned char kHalo = 255;  // the outline's grey
constexpr double kHaloRadius = 2.0;

// The outline's strength at distance d from a covered texel: full up to 1.5, none from 2.5.
double HaloWeight(double d)
{
    return std::clamp(kHaloRadius + 0.5 - d, 0.0, 1.0);
}

// One cell's glyph coverage (0...1, row 0 at the cell's bottom) turned into atlas texels: the
// dark glyph over its light outline, straight (not premultiplied) alpha.
void PaintCell(const std::vector<double>& coverage, int width, int cellX, int cellY,
               std::vector<unsigned char>& rgba)
{
    const int reach = static_cast<int>(std::ceil(kHaloRadius + 0.5));
    for (int y = 0; y < kCell; ++y) {
        for (int x = 0; x < width; ++x) {
            double halo = 0.0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int sx = x + dx;
                    const int sy = y + dy;
                    if (sx < 0 || sx >= width || sy < 0 || sy >= kCell)
                        continue;
                    const double w = HaloWeight(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                    halo = std::max(halo, coverage[static_cast<size_t>(sy) * width + sx] * w);
                }
            }
            const double ink = coverage[static_cast<size_t>(y) * width + x];
            const double alpha = ink + halo * (1.0 - ink);
            if (alpha <= 0.0)
                continue;
            const double grey = (kInk * ink + kHalo * halo * (1.0 - ink)) / alpha;
            const size_t at = (static_cast<size_t>(cellY + y) * kAtlas + cellX + x) * 4;
            const auto g = static_cast<unsigned char>(std::lround(grey));
            rgba[at] = rgba[at + 1] = rgba[at + 2] = g;
            rgba[at + 3] = static_cast<unsigned char>(std::lround(alpha * 255.0));
        }
    }
}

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

    // Empty texels carry the outline's grey, so that filtering at an outline's edge mixes in no
    // dark fringe.
    std::vector<unsigned char> rgba(static_cast<size_t>(kAtlas) * kAtlas * 4, 0);
    for (size_t k = 0; k < rgba.size(); k += 4)
        rgba[k] = rgba[k + 1] = rgba[k + 2] = kHalo;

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
        std::vector<double> coverage(static_cast<size_t>(advance) * kCell, 0.0);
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
                coverage[static_cast<size_t>(up) * advance + x] = a / 255.0;
            }
        }
        PaintCell(coverage, advance, cellX, cellY, rgba);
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
