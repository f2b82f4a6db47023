// Grabs the frame buffer and writes it as an uncompressed 24-bit BMP named after the date and
// time with the first free number: OUT/vornik_2024-05-01_12.30.05_000.bmp, ..._001.bmp, ...
#pragma once

#include <ctime>
#include <string>
#include <vector>

class CGScreenshot {
public:
    // Reads the whole viewport as RGB, bottom row first, at its size in layout pixels: of a
    // window drawn at a scale, each layout pixel takes the real pixel under its centre, so the
    // file holds only colours that were drawn, where the layout puts them.
    void Grab();
    // Writes the last grab; false when no free name or the file cannot be written.
    bool Save();
    bool Save(const std::tm& when);

    // The file for RGB pixels (bottom row first): red and blue swapped, rows padded to 4 bytes.
    static std::vector<unsigned char> EncodeBmp(const unsigned char* rgb, int width, int height);
    // RGB of w × h pixels resized to outW × outH by taking the pixel under each cell's centre.
    static std::vector<unsigned char> Resample(const std::vector<unsigned char>& rgb, int w, int h,
                                               int outW, int outH);
    static std::string TimeStamp(const std::tm& when);

    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    std::string prefix = "OUT/vornik";
    std::vector<unsigned char> image;  // the encoded file
};
