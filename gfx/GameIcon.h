// The game's icon: nine diamond cells of the board, a loop of orange blocks around a green one
// with empty cells at the tips, on a transparent ground. The build writes it into the icon
// theme's files (tools/make-icon) and the window shows it; it is drawn in code, not read from a
// file, because the game reads no data file.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace GameIcon {

// size x size RGBA pixels, 8 bits a channel, top row first.
inline std::vector<unsigned char> Draw(int size)
{
    struct Cell {
        int a, b;  // centre in steps of half a diagonal from the middle; a + b is even
        float r, g, bl;
    };
    // The game's colours: the empty cell, the first and the second block colour.
    constexpr float kEmpty[3] = {0.2f, 0.2f, 0.2f};
    constexpr float kOrange[3] = {1.0f, 0.7f, 0.0f};
    constexpr float kGreen[3] = {0.5f, 1.0f, 0.0f};
    constexpr double kHalfDiagonal = 0.16;  // of the image's width
    constexpr double kFill = 0.88;  // of a cell's half diagonal that is drawn: the rest is the gap
    constexpr int kSamples = 8;  // per pixel and axis

    auto make = [](int a, int b, const float* c) { return Cell{a, b, c[0], c[1], c[2]}; };
    const Cell cells[] = {
        make(0, 0, kGreen),   make(-1, -1, kOrange), make(1, -1, kOrange),
        make(-1, 1, kOrange), make(1, 1, kOrange),   make(0, -2, kEmpty),
        make(0, 2, kEmpty),   make(-2, 0, kEmpty),   make(2, 0, kEmpty),
    };
    std::vector<unsigned char> rgba(static_cast<size_t>(size > 0 ? size : 0) * size * 4, 0);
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

}  // namespace GameIcon
