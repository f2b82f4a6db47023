#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CGScreenshot.h"

namespace {

// Reads a little-endian number of up to four bytes, highest byte first: 78, 0, 0, 0 gives 78. The
// buffer must reach at least at + size, as nothing is checked here.
uint32_t Field(const std::vector<unsigned char>& b, size_t at, int size)
{
    uint32_t v = 0;
    for (int k = size - 1; k >= 0; --k)
        v = v << 8 | b[at + static_cast<size_t>(k)];
    return v;
}

TEST(Screenshot, BitmapHeaderAndPaddedBottomUpRows)
{
    // 3 x 2 RGB, bottom row first: stride 12, three bytes of padding per row.
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const auto b = CGScreenshot::EncodeBmp(rgb, 3, 2);
    ASSERT_EQ(b.size(), 54u + 24u);
    struct Case {
        size_t at;
        int size;
        uint32_t value;
    };
    // The file size 78 is 54 header bytes plus two rows of 12, and the pixels start at 54. The
    // positive height means rows stored bottom up, and 2952 pixels per metre are about 75 per
    // inch.
    const Case header[] = {{0, 2, 'B' | 'M' << 8},
                           {2, 4, 78},
                           {6, 4, 0},
                           {10, 4, 54},
                           {14, 4, 40},
                           {18, 4, 3},
                           {22, 4, 2},
                           {26, 2, 1},
                           {28, 2, 24},
                           {30, 4, 0},
                           {34, 4, 24},
                           {38, 4, 2952},
                           {42, 4, 2952},
                           {46, 4, 0},
                           {50, 4, 0}};
    for (const Case& c : header)
        EXPECT_EQ(Field(b, c.at, c.size), c.value) << "offset " << c.at;
    const std::vector<unsigned char> rows(b.begin() + 54, b.end());
    // Each pixel turns from RGB to BGR, 1, 2, 3 to 3, 2, 1. The rows keep their order because the
    // input already starts at the bottom.
    EXPECT_EQ(rows, (std::vector<unsigned char>{3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0,  //
                                                13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0}));
}

TEST(Screenshot, NamesTakeTheFirstFreeNumberAndTheFolderIsMade)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("vornik_shots_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    CGScreenshot shot;
    shot.prefix = (dir / "OUT" / "vornik").string();
    shot.width = 1;
    shot.height = 1;
    shot.pixels = {10, 20, 30};
    std::tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 3;
    when.tm_sec = 5;

    ASSERT_TRUE(shot.Save(when));
    ASSERT_TRUE(shot.Save(when));
    const auto first = dir / "OUT" / "vornik_2024-05-07_09.03.05_000.bmp";
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(dir / "OUT" / "vornik_2024-05-07_09.03.05_001.bmp"));
    {
        // Closed before the folder goes: Windows keeps an open file.
        std::ifstream in(first, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, CGScreenshot::EncodeBmp(shot.pixels.data(), 1, 1));
    }

    // With 000 ... 999 taken the shot is dropped.
    for (int n = 2; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "vornik_2024-05-07_09.03.05_%.3d.bmp", n);
        std::ofstream(dir / "OUT" / name).put('x');
    }
    EXPECT_FALSE(shot.Save(when));
    std::filesystem::remove_all(dir);
}

TEST(Screenshot, ScaledWindowIsSampledBackToTheLayout)
{
    using Bytes = std::vector<unsigned char>;
    // An output pixel takes the source pixel under its centre. Three into two: 0.5 x 3/2 = 0.75 is
    // pixel 0 and 1.5 x 3/2 = 2.25 is pixel 2, so the middle one is skipped. A centre on a
    // boundary goes to the higher pixel, 0.5 x 4/2 = 1 to pixel 1.
    const struct {
        const char* what;
        Bytes in;
        int w, h, outW, outH;
        Bytes out;
    } cases[] = {
        {"same size is a copy", {1, 2, 3, 4, 5, 6}, 2, 1, 2, 1, {1, 2, 3, 4, 5, 6}},
        {"2 x 2 blocks: the pixel under each centre",
         {0, 0, 0, 100, 100, 100, 10, 20, 30, 10, 20, 30,  //
          0, 0, 0, 100, 100, 101, 10, 20, 30, 11, 20, 30},
         4,
         2,
         2,
         1,
         {100, 100, 101, 11, 20, 30}},
        {"three into two: no mixed colours",
         {30, 0, 0, 60, 0, 0, 90, 0, 0},
         3,
         1,
         2,
         1,
         {30, 0, 0, 90, 0, 0}},
        {"two into three", {30, 0, 0, 90, 0, 0}, 2, 1, 3, 1, {30, 0, 0, 90, 0, 0, 90, 0, 0}},
        {"rows keep their order",
         {1, 1, 1, 2, 2, 2, 8, 8, 8, 9, 9, 9},
         1,
         4,
         1,
         2,
         {2, 2, 2, 9, 9, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGScreenshot::Resample(c.in, c.w, c.h, c.outW, c.outH), c.out) << c.what;
}

TEST(Screenshot, UnwritableFolderReportsFailure)
{
    CGScreenshot shot;
    // Folders cannot be made under /proc even by root, so the result does not depend on who runs
    // the test.
    shot.prefix = "/proc/no/such/vornik";
    shot.pixels = {0, 0, 0};
    shot.width = shot.height = 1;
    EXPECT_FALSE(shot.Save());
}

}  // namespace
