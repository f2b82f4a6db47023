#include "WindowFit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Must stay ascending: ScaleForDpi keeps the last step not above the wanted ratio (168 dpi wants
// 1.75, gets 1.5), and FitWindow walks it backwards.
const double kSteps[] = {1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};

bool Fits(int width, int height, double scale, const ScreenArea& area)
{
    return ScaledLength(width, scale) <= area.w && ScaledLength(height, scale) <= area.h;
}

int Place(int want, int length, int start, int extent)
{
    // Also keeps std::clamp's upper bound from falling below its lower one, which is undefined.
    if (length >= extent)
        return start;
    return std::clamp(want, start, start + extent - length);
}

}  // namespace

int ScaledLength(int length, double scale)
{
    return static_cast<int>(std::lround(length * scale));
}

double ScaleForDpi(double dpi)
{
    if (!(dpi > 0.0))
        return 1.0;
    const double wanted = dpi / 96.0;
    double scale = 1.0;
    for (double step : kSteps)
        if (step <= wanted)
            scale = step;
    return scale;
}

WindowFit FitWindow(int width, int height, int wantX, int wantY, double dpi,
                    const ScreenArea& usable, double requested)
{
    WindowFit fit;
    const bool known = usable.w > 0 && usable.h > 0;
    if (requested > 0.0) {
        fit.scale = requested;
    } else {
        fit.scale = ScaleForDpi(dpi);
        if (known) {
            // Down the steps first, so a large screen keeps a clean ratio.
            for (int k = static_cast<int>(std::size(kSteps)) - 1; k >= 0; --k)
                if (kSteps[k] <= fit.scale && (Fits(width, height, kSteps[k], usable) || k == 0)) {
                    fit.scale = kSteps[k];
                    break;
                }
            if (!Fits(width, height, fit.scale, usable) && width > 0 && height > 0) {
                // The smaller ratio satisfies both sides: 1000×800 in 800×600 gives min(0.8, 0.75)
                // = 0.75, so 750×600.
                double s = std::min(static_cast<double>(usable.w) / width,
                                    static_cast<double>(usable.h) / height);
                while (s > kMinScale && !Fits(width, height, s, usable))
                    s -= 1.0 / 1024;
                fit.scale = std::max(s, kMinScale);
            }
        }
    }
    fit.width = ScaledLength(width, fit.scale);
    fit.height = ScaledLength(height, fit.scale);
    fit.x = wantX;
    fit.y = wantY;
    if (known) {
        fit.x = Place(wantX, fit.width, usable.x, usable.w);
        fit.y = Place(wantY, fit.height, usable.y, usable.h);
    }
    return fit;
}

bool ParseScale(const char* text, double& scale, std::string& error)
{
    const std::string shown = text ? text : "";
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so a stale value would reject a good
    // number.
    errno = 0;
    const double v = text ? std::strtod(text, &end) : 0.0;
    if (!text || end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) {
        error = "'" + shown + "' is not a number";
        return false;
    }
    if (v < kMinScale || v > kMaxScale) {
        error = "scale '" + shown + "' is outside 0.25 to 8";
        return false;
    }
    scale = v;
    return true;
}

WindowFit FitFullscreen(int width, int height, int screenWidth, int screenHeight)
{
    WindowFit fit;
    if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return fit;
    fit.scale = std::min(static_cast<double>(screenWidth) / width,
                         static_cast<double>(screenHeight) / height);
    fit.width = std::min(ScaledLength(width, fit.scale), screenWidth);
    fit.height = std::min(ScaledLength(height, fit.scale), screenHeight);
    fit.x = (screenWidth - fit.width) / 2;
    fit.y = (screenHeight - fit.height) / 2;
    return fit;
}
