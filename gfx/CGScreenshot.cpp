#include "CGScreenshot.h"
#include "Os.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "GlState.h"

namespace {

void Put16(std::vector<unsigned char>& out, size_t at, unsigned v)
{
    out[at] = static_cast<unsigned char>(v & 0xFF);
    out[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void Put32(std::vector<unsigned char>& out, size_t at, unsigned long v)
{
    for (int k = 0; k < 4; ++k)
        out[at + static_cast<size_t>(k)] = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
}

bool Exists(const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

}  // namespace

void CGScreenshot::Grab()
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2] > 0 ? viewport[2] : 0;
    height = viewport[3] > 0 ? viewport[3] : 0;
    int layoutWidth = 0;
    int layoutHeight = 0;
    LayoutViewport(layoutWidth, layoutHeight);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    if (!pixels.empty())
        glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE,
                     pixels.data());
    glPopClientAttrib();
    if (!pixels.empty() && layoutWidth > 0 && layoutHeight > 0 &&
        (layoutWidth != width || layoutHeight != height)) {
        pixels = Resample(pixels, width, height, layoutWidth, layoutHeight);
        width = layoutWidth;
        height = layoutHeight;
    }
}

// Nearest-pixel sampling, with no blending of neighbours. Going from 300 to 200 columns the step
// is 1.5, so output columns 0, 1 and 2 take source columns 0, 2 and 3. The output sizes must be
// positive, which Grab checks before calling; min keeps rounding from reaching past the last row
// or column.
std::vector<unsigned char> CGScreenshot::Resample(const std::vector<unsigned char>& rgb, int w,
                                                  int h, int outW, int outH)
{
    std::vector<unsigned char> out(static_cast<size_t>(outW) * static_cast<size_t>(outH) * 3);
    const double stepX = static_cast<double>(w) / outW;
    const double stepY = static_cast<double>(h) / outH;
    for (int y = 0; y < outH; ++y) {
        const int sy = std::min(h - 1, static_cast<int>((y + 0.5) * stepY));
        for (int x = 0; x < outW; ++x) {
            const int sx = std::min(w - 1, static_cast<int>((x + 0.5) * stepX));
            const unsigned char* from = rgb.data() + (static_cast<size_t>(sy) * w + sx) * 3;
            unsigned char* to = out.data() + (static_cast<size_t>(y) * outW + x) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return out;
}

std::vector<unsigned char> CGScreenshot::EncodeBmp(const unsigned char* rgb, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    // Rounds each row up to whole 32-bit words: a width of 5 needs 120 bits, and (120 + 31) / 32 *
    // 4 gives 16 bytes. The padding stays zero from the vector's initial fill.
    const size_t stride = ((24 * w + 31) / 32) * 4;
    const size_t dataSize = h * stride;
    // The pixel data starts after 54 bytes: a 14-byte file header and a 40-byte info header.
    std::vector<unsigned char> out(54 + dataSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, 54 + dataSize);
    Put32(out, 6, 0);
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, w);
    // A positive height means the bottom row comes first, the order glReadPixels delivers, so rows
    // are copied without flipping.
    Put32(out, 22, h);
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 30, 0);
    Put32(out, 34, dataSize);
    Put32(out, 38, 2952);
    Put32(out, 42, 2952);
    Put32(out, 46, 0);
    Put32(out, 50, 0);
    for (size_t y = 0; y < h; ++y) {
        unsigned char* row = out.data() + 54 + y * stride;
        const unsigned char* src = rgb + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
    }
    return out;
}

std::string CGScreenshot::TimeStamp(const std::tm& when)
{
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 print as 2024-05.
    std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d_%.2d.%.2d.%.2d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return text;
}

bool CGScreenshot::Save()
{
    const std::time_t now = std::time(nullptr);
    std::tm when = {};
    localtime_r(&now, &when);
    return Save(when);
}

bool CGScreenshot::Save(const std::tm& when)
{
    std::string name = prefix + "_" + TimeStamp(when) + "_000.bmp";
    for (int n = 0; Exists(name);) {
        if (++n == 1000)
            return false;
        char number[16];
        std::snprintf(number, sizeof number, "%.3d.bmp", n);
        name.replace(name.size() - 7, 7, number);
    }

    // A player pressing F2 expects a file: make the prefix's folder when it is missing.
    MakeParentFolders(prefix);

    image = EncodeBmp(pixels.data(), width, height);
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && written;
}
