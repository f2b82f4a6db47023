// Draws the game's icon: nine diamond cells of the board, a loop of orange blocks around a green
// one with empty cells at the tips, on a transparent ground.
//   make-icon SIZE OUT.png             writes a SIZE x SIZE RGBA image
//   make-icon --ico OUT.ico SIZE...    writes a Windows icon of those sizes
// The build runs it for each size of the icon theme, and for the Windows program's icon.
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Cell {
    int a, b;  // centre in steps of half a diagonal from the middle; a + b is even
    float r, g, bl;
};

// The game's colours: the empty cell, the first and the second block colour.
constexpr float kEmpty[3] = {0.2f, 0.2f, 0.2f};
constexpr float kOrange[3] = {1.0f, 0.7f, 0.0f};
constexpr float kGreen[3] = {0.5f, 1.0f, 0.0f};

Cell Make(int a, int b, const float* c)
{
    return {a, b, c[0], c[1], c[2]};
}

constexpr double kHalfDiagonal = 0.16;  // of the image's width
constexpr double kFill = 0.88;  // of a cell's half diagonal that is drawn: the rest is the gap
constexpr int kSamples = 8;  // per pixel and axis

}  // namespace

// The icon drawn at size x size pixels, RGBA.
std::vector<unsigned char> Draw(int size)
{
    const Cell cells[] = {
        Make(0, 0, kGreen),   Make(-1, -1, kOrange), Make(1, -1, kOrange),
        Make(-1, 1, kOrange), Make(1, 1, kOrange),   Make(0, -2, kEmpty),
        Make(0, 2, kEmpty),   Make(-2, 0, kEmpty),   Make(2, 0, kEmpty),
    };
    std::vector<unsigned char> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, cover = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) / size - 0.5;
                    const double y = (py + (sy + 0.5) / kSamples) / size - 0.5;
                    for (const Cell& c : cells) {
                        const double dx = x - c.a * kHalfDiagonal;
                        const double dy = y - c.b * kHalfDiagonal;
                        if (std::fabs(dx) + std::fabs(dy) <= kFill * kHalfDiagonal) {
                            r += c.r;
                            g += c.g;
                            b += c.bl;
                            cover += 1;
                            break;
                        }
                    }
                }
            }
            if (cover == 0)
                continue;
            unsigned char* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            p[0] = static_cast<unsigned char>(std::lround(255 * r / cover));
            p[1] = static_cast<unsigned char>(std::lround(255 * g / cover));
            p[2] = static_cast<unsigned char>(std::lround(255 * b / cover));
            p[3] = static_cast<unsigned char>(std::lround(255 * cover / (kSamples * kSamples)));
        }
    }
    return rgba;
}

// A Windows icon file of PNG images, one per size (the form Windows reads since Vista).
bool WriteIco(const char* path, const std::vector<int>& sizes)
{
    std::vector<std::vector<unsigned char>> images;
    for (int size : sizes) {
        std::vector<unsigned char> png;
        const std::vector<unsigned char> rgba = Draw(size);
        // Kept as 8-bit RGBA, the PNG form that every reader of icon files takes.
        lodepng::State state;
        state.encoder.auto_convert = 0;
        if (lodepng::encode(png, rgba, static_cast<unsigned>(size), static_cast<unsigned>(size),
                            state) != 0)
            return false;
        images.push_back(std::move(png));
    }
    std::vector<unsigned char> out;
    auto put16 = [&](unsigned v) {
        out.push_back(static_cast<unsigned char>(v & 0xff));
        out.push_back(static_cast<unsigned char>(v >> 8 & 0xff));
    };
    auto put32 = [&](size_t v) {
        put16(static_cast<unsigned>(v & 0xffff));
        put16(static_cast<unsigned>(v >> 16 & 0xffff));
    };
    put16(0);
    put16(1);  // an icon, not a cursor
    put16(static_cast<unsigned>(sizes.size()));
    size_t offset = 6 + 16 * sizes.size();
    for (size_t k = 0; k < sizes.size(); ++k) {
        // 256 is written as 0.
        out.push_back(static_cast<unsigned char>(sizes[k] & 0xff));
        out.push_back(static_cast<unsigned char>(sizes[k] & 0xff));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(1);  // planes
        put16(32);  // bits per pixel
        put32(images[k].size());
        put32(offset);
        offset += images[k].size();
    }
    for (const auto& image : images)
        out.insert(out.end(), image.begin(), image.end());
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--ico") == 0) {
        std::vector<int> sizes;
        for (int k = 3; k < argc; ++k) {
            const int size = std::atoi(argv[k]);
            if (size < 8 || size > 256) {
                std::fprintf(stderr, "make-icon: an icon file holds sizes 8...256\n");
                return 2;
            }
            sizes.push_back(size);
        }
        if (!WriteIco(argv[2], sizes)) {
            std::fprintf(stderr, "make-icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr,
                     "usage: make-icon SIZE OUT.png  (SIZE 8...1024)\n"
                     "       make-icon --ico OUT.ico SIZE...  (SIZE 8...256)\n");
        return 2;
    }
    const std::vector<unsigned char> rgba = Draw(size);
    if (lodepng_encode32_file(argv[2], rgba.data(), static_cast<unsigned>(size),
                              static_cast<unsigned>(size)) != 0) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
