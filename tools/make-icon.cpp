// Writes the game's icon as a PNG, for the icon theme's sizes, or as a Windows icon file.
//   make-icon SIZE OUT.png             writes a SIZE x SIZE RGBA image
//   make-icon --ico OUT.ico SIZE...    writes a Windows icon of those sizes
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GameIcon.h"

namespace {

// A Windows icon file of PNG images, one per size (the form Windows reads since Vista).
bool WriteIco(const char* path, const std::vector<int>& sizes)
{
    std::vector<std::vector<unsigned char>> images;
    for (int size : sizes) {
        std::vector<unsigned char> png;
        const std::vector<unsigned char> rgba = GameIcon::Draw(size);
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

}  // namespace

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
    const std::vector<unsigned char> rgba = GameIcon::Draw(size);
    if (lodepng_encode32_file(argv[2], rgba.data(), static_cast<unsigned>(size),
                              static_cast<unsigned>(size)) != 0) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
