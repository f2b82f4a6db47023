// How big the window is drawn and where it opens: the layout keeps its pixels, the window has
// round(width·scale) × round(height·scale) real ones. Pure arithmetic, no display needed.
#pragma once

#include <string>

struct ScreenArea {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct WindowFit {
    double scale = 1.0;
    int x = 0;
    int y = 0;
    int width = 0;  // real pixels
    int height = 0;  // real pixels
};

constexpr double kMinScale = 0.25;
constexpr double kMaxScale = 8.0;

// Real pixels for a length of layout pixels at a scale.
int ScaledLength(int length, double scale);

// The display's own scale: dpi ÷ 96 rounded down to a step of 1, 1.25, 1.5, 2, 2.5, 3, 4, ... 8;
// 1 for an unknown (≤ 0) or low DPI.
double ScaleForDpi(double dpi);

// requested > 0: that scale, as given. requested 0: the display's scale, stepped down until the
// window fits the usable area, and below 1 as far as it must (not under kMinScale). The position
// is (wantX, wantY) where the window fits there, else the nearest one inside the area; a window
// larger than the area starts at the area's top-left corner. An empty area places nothing.
WindowFit FitWindow(int width, int height, int wantX, int wantY, double dpi,
                    const ScreenArea& usable, double requested);

// The layout on a full screen: as large as it fits, its aspect kept, centred between bars. x and
// y are its top-left corner from the screen's.
WindowFit FitFullscreen(int width, int height, int screenWidth, int screenHeight);

// A scale typed by the user: a decimal number from kMinScale to kMaxScale. False with a message
// fit for one line on stderr.
bool ParseScale(const char* text, double& scale, std::string& error);
