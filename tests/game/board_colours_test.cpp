// The block colours as players with each common kind of colour blindness see them. The
// simulation is Machado, Oliveira and Fernandes (2009) at full severity, applied to linear sRGB
// as the paper does; contrast is the relative-luminance ratio of WCAG 2. Colours are taken at the
// 8 bits a channel that the screen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "BoardColours.h"

namespace {

using Rgb = std::array<double, 3>;
using Matrix = std::array<Rgb, 3>;

const Matrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                             {0.114503, 0.786281, 0.099216},
                             {-0.003882, -0.048116, 1.051998}}};
const Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                               {0.280085, 0.672501, 0.047413},
                               {-0.011820, 0.042940, 0.968881}}};
const Matrix kTritanopia = {{{1.255528, -0.076749, -0.178779},
                             {-0.078411, 0.930809, 0.147602},
                             {0.004733, 0.691367, 0.303900}}};

const Rgb kEmptyCell = {0.2, 0.2, 0.2};

double Quantise(double c)
{
    return std::round(std::clamp(c, 0.0, 1.0) * 255.0) / 255.0;
}

double ToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double ToEncoded(double c)
{
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

Rgb Screen(const CVector4<float>& c)
{
    return {Quantise(c.x), Quantise(c.y), Quantise(c.z)};
}

// The colour as the simulated viewer sees it, again at 8 bits a channel.
Rgb Seen(const Rgb& c, const Matrix& m)
{
    const Rgb linear = {ToLinear(c[0]), ToLinear(c[1]), ToLinear(c[2])};
    Rgb seen;
    for (int i = 0; i < 3; ++i)
        seen[i] =
            Quantise(ToEncoded(m[i][0] * linear[0] + m[i][1] * linear[1] + m[i][2] * linear[2]));
    return seen;
}

double Luminance(const Rgb& c)
{
    return 0.2126 * ToLinear(c[0]) + 0.7152 * ToLinear(c[1]) + 0.0722 * ToLinear(c[2]);
}

double Contrast(const Rgb& a, const Rgb& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Hue in degrees, 0 ... 360.
double Hue(const Rgb& c)
{
    const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    const double d = hi - lo;
    if (d == 0)
        return 0;
    double h = hi == c[0]   ? std::fmod((c[1] - c[2]) / d, 6.0)
               : hi == c[1] ? (c[2] - c[0]) / d + 2
                            : (c[0] - c[1]) / d + 4;
    return h < 0 ? 60 * h + 360 : 60 * h;
}

struct Vision {
    const char* name;
    const Matrix* matrix;
};

const Vision kVisions[] = {
    {"normal vision", &kNormal},
    {"protanopia", &kProtanopia},
    {"deuteranopia", &kDeuteranopia},
    {"tritanopia", &kTritanopia},
};

TEST(BoardColours, TheStandardLookIsTheGamesOwn)
{
    const CGmBlockColours c = BlockColours(EBoardColours::kStandard);
    EXPECT_EQ((std::array{c.colour1.x, c.colour1.y, c.colour1.z}), (std::array{1.0f, 0.7f, 0.0f}));
    EXPECT_EQ((std::array{c.colour2.x, c.colour2.y, c.colour2.z}), (std::array{0.5f, 1.0f, 0.0f}));
}

// The simulation itself, against the figures measured for the game's own colours, which look
// alike to a deuteranope, (225, 201, 21) and (248, 222, 57) at 1.23 : 1, and to a protanope at
// 1.62 : 1.
TEST(BoardColours, TheSimulationShowsWhyTheStandardLookFails)
{
    const CGmBlockColours c = BlockColours(EBoardColours::kStandard);
    const Rgb colour1 = {c.colour1.x, c.colour1.y, c.colour1.z};
    const Rgb colour2 = {c.colour2.x, c.colour2.y, c.colour2.z};
    const Rgb seen1 = Seen(colour1, kDeuteranopia), seen2 = Seen(colour2, kDeuteranopia);
    const Rgb measured1 = {225, 201, 21}, measured2 = {248, 222, 57};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen1[i] * 255, measured1[i], 1.0) << i;
        EXPECT_NEAR(seen2[i] * 255, measured2[i], 1.0) << i;
    }
    EXPECT_NEAR(Contrast(seen1, seen2), 1.23, 0.015);
    EXPECT_NEAR(Contrast(Seen(colour1, kProtanopia), Seen(colour2, kProtanopia)), 1.62, 0.015);
    for (const Vision& v : kVisions)
        EXPECT_LT(Contrast(Seen(colour1, *v.matrix), Seen(colour2, *v.matrix)), 3.0) << v.name;
}

// Trails of the two colours stand apart by at least 3 : 1 in lightness for every viewer, and each
// colour stays clear of the empty cells it is drawn among.
TEST(BoardColours, TheColourBlindLookIsReadableInEveryKindOfVision)
{
    const CGmBlockColours c = BlockColours(EBoardColours::kColourBlind);
    for (const Vision& v : kVisions) {
        SCOPED_TRACE(v.name);
        const Rgb seen1 = Seen(Screen(c.colour1), *v.matrix);
        const Rgb seen2 = Seen(Screen(c.colour2), *v.matrix);
        const Rgb empty = Seen(kEmptyCell, *v.matrix);
        EXPECT_GE(Contrast(seen1, seen2), 3.0);
        EXPECT_GE(Contrast(seen1, empty), 2.0);
        EXPECT_GE(Contrast(seen2, empty), 2.0);
    }
}

// The look stays the game's: a warm amber to orange beside a green, as in the standard look.
TEST(BoardColours, EachLookPairsAWarmYellowWithAGreen)
{
    for (EBoardColours look : {EBoardColours::kStandard, EBoardColours::kColourBlind}) {
        SCOPED_TRACE(look == EBoardColours::kStandard ? "standard" : "colour blind");
        const CGmBlockColours c = BlockColours(look);
        EXPECT_GE(Hue(Screen(c.colour1)), 30.0);
        EXPECT_LE(Hue(Screen(c.colour1)), 60.0);
        EXPECT_GE(Hue(Screen(c.colour2)), 80.0);
        EXPECT_LE(Hue(Screen(c.colour2)), 140.0);
        EXPECT_EQ(c.colour1.w, 1.0f);
        EXPECT_EQ(c.colour2.w, 1.0f);
    }
}

}  // namespace
