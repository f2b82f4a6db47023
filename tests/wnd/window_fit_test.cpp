// The window's scale and opening position, from the display's DPI and usable area.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WindowFit.h"

namespace {

// The result drops to the step at or below DPI / 96: 143 / 96 is about 1.49 and gives 1.25, while
// 144 gives exactly 1.5. Zero, negative and NaN input falls back to 1, and 5000 stops at 8. The
// expected scales are exact in binary, so plain equality is enough.
TEST(WindowFit, DpiStepsDownToTheNearestScale)
{
    const struct {
        double dpi;
        double scale;
    } cases[] = {
        {0, 1},      {-5, 1},     {NAN, 1},   {72, 1},    {96, 1},  {119.9, 1},
        {120, 1.25}, {143, 1.25}, {144, 1.5}, {191, 1.5}, {192, 2}, {239, 2},
        {240, 2.5},  {288, 3},    {383, 3},   {384, 4},   {768, 8}, {5000, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << "dpi " << c.dpi;
}

// The window is 376 by 798 at scale 1 and asks for (120, 120). At 144 DPI on 1040 rows, 1.5 needs
// 1197 and is too tall; 1.25 needs 997.5, rounded to 998, and y moves up to 1040 - 998 = 42. When
// even 1 is too tall, the scale becomes the height ratio, as in 768 / 798.
TEST(WindowFit, ScaleAndPlaceForTheUsableArea)
{
    const struct {
        const char* what;
        double dpi;
        ScreenArea usable;
        double requested;
        WindowFit expected;
    } cases[] = {
        {"unknown DPI, room to spare", 0, {0, 0, 1920, 1080}, 0, {1, 120, 120, 376, 798}},
        {"96 DPI", 96, {0, 0, 1920, 1080}, 0, {1, 120, 120, 376, 798}},
        {"125 %, fits at (120, 120)", 120, {0, 0, 1920, 1200}, 0, {1.25, 120, 120, 470, 998}},
        {"150 % lowered to 125 %, moved up", 144, {0, 0, 1920, 1040}, 0, {1.25, 120, 42, 470, 998}},
        {"4K at 200 %", 192, {0, 0, 3840, 2112}, 0, {2, 120, 120, 752, 1596}},
        {"300 % lowered to 250 %", 288, {0, 0, 3840, 2160}, 0, {2.5, 120, 120, 940, 1995}},
        {"1280 x 800: fits at 1, two pixels from the top",
         0,
         {0, 0, 1280, 800},
         0,
         {1, 120, 2, 376, 798}},
        {"1366 x 768: below 1 to the full height",
         0,
         {0, 0, 1366, 768},
         0,
         {768.0 / 798, 120, 0, 362, 768}},
        {"200 % on 1366 x 768", 192, {0, 0, 1366, 768}, 0, {768.0 / 798, 120, 0, 362, 768}},
        {"a panel on top", 0, {0, 27, 1366, 741}, 0, {741.0 / 798, 120, 27, 349, 741}},
        {"the area on a second screen", 0, {1920, 0, 2560, 1440}, 0, {1, 1920, 120, 376, 798}},
        {"by hand, larger than the area", 0, {0, 0, 1366, 768}, 2, {2, 120, 0, 752, 1596}},
        {"by hand, 125 %", 192, {0, 0, 3840, 2160}, 1.25, {1.25, 120, 120, 470, 998}},
        {"no area known", 192, {0, 0, 0, 0}, 0, {2, 120, 120, 752, 1596}},
        {"tiny area: the least scale, at its corner",
         0,
         {10, 20, 100, 100},
         0,
         {kMinScale, 16, 20, 94, 200}},
    };
    for (const auto& c : cases) {
        const WindowFit fit = FitWindow(376, 798, 120, 120, c.dpi, c.usable, c.requested);
        // The tolerance is far below the quarter step between neighbouring scales, yet over 798
        // rows it could hide about 1.6 pixels, so the sizes below are compared exactly.
        EXPECT_NEAR(fit.scale, c.expected.scale, 1.0 / 512) << c.what;
        EXPECT_EQ(fit.x, c.expected.x) << c.what;
        EXPECT_EQ(fit.y, c.expected.y) << c.what;
        EXPECT_EQ(fit.width, c.expected.width) << c.what;
        EXPECT_EQ(fit.height, c.expected.height) << c.what;
        // What fits is chosen so: the window inside the area, its size from the scale.
        if (c.requested == 0 && c.usable.w > 0 && fit.scale > kMinScale) {
            // A scale given by hand is exempt, since 2 on 768 rows yields a height of 1596, and so
            // is the least scale, which may still overflow a tiny area.
            EXPECT_LE(fit.x + fit.width, c.usable.x + c.usable.w) << c.what;
            EXPECT_LE(fit.y + fit.height, c.usable.y + c.usable.h) << c.what;
        }
        EXPECT_EQ(fit.width, ScaledLength(376, fit.scale)) << c.what;
        EXPECT_EQ(fit.height, ScaledLength(798, fit.scale)) << c.what;
    }
}

// A full screen shows the whole layout, its aspect kept, in the middle: never cut at an edge,
// never stretched, never left in a corner at its own size.
TEST(WindowFit, FullScreenShowsTheLayoutCentredAsLargeAsItFits)
{
    const struct {
        const char* what;
        int screenWidth, screenHeight;
        WindowFit expected;
    } cases[] = {
        {"1920 x 1080", 1920, 1080, {1080.0 / 798, 705, 0, 509, 1080}},
        {"1280 x 1024", 1280, 1024, {1024.0 / 798, 399, 0, 482, 1024}},
        {"portrait 1080 x 1920", 1080, 1920, {1920.0 / 798, 87, 0, 905, 1920}},
        {"exactly the layout", 376, 798, {1, 0, 0, 376, 798}},
        {"smaller than the layout", 188, 300, {300.0 / 798, 23, 0, 141, 300}},
        {"no screen", 0, 0, {1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const WindowFit fit = FitFullscreen(376, 798, c.screenWidth, c.screenHeight);
        EXPECT_DOUBLE_EQ(fit.scale, c.expected.scale) << c.what;
        EXPECT_EQ(fit.x, c.expected.x) << c.what;
        EXPECT_EQ(fit.y, c.expected.y) << c.what;
        EXPECT_EQ(fit.width, c.expected.width) << c.what;
        EXPECT_EQ(fit.height, c.expected.height) << c.what;
        EXPECT_LE(fit.x + fit.width, c.screenWidth) << c.what;
        EXPECT_LE(fit.y + fit.height, c.screenHeight) << c.what;
    }
}

// The whole text must be a number from 0.25 to 8, both ends allowed; a trailing letter, a decimal
// comma, NaN and infinity fail.
TEST(WindowFit, ScaleTypedByTheUser)
{
    const struct {
        const char* text;
        bool ok;
        double scale;
    } cases[] = {
        {"2", true, 2},    {"1.25", true, 1.25}, {"0.25", true, 0.25}, {"8", true, 8},
        {"0.2", false, 0}, {"8.5", false, 0},    {"-1", false, 0},     {"0", false, 0},
        {"", false, 0},    {"abc", false, 0},    {"2x", false, 0},     {"1,5", false, 0},
        {"nan", false, 0}, {"inf", false, 0},
    };
    for (const auto& c : cases) {
        // No accepted text yields -1, so finding it afterwards proves that a failed parse wrote
        // nothing.
        double scale = -1;
        std::string error;
        EXPECT_EQ(ParseScale(c.text, scale, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(scale, c.scale) << c.text;
        } else {
            EXPECT_EQ(scale, -1) << "left unchanged: " << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
            EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
        }
    }
    std::string error;
    double scale = 0;
    EXPECT_FALSE(ParseScale(nullptr, scale, error));
}

}  // namespace
