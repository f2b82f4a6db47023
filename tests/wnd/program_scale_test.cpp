// The program itself on private X screens of chosen sizes, seen as the player sees it: the
// window's place on the root window and a capture of the whole display by xwd; and without any
// display.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"

namespace {

using Rgb = std::array<int, 3>;
const Rgb kFrame = {102, 102, 102};

bool NearBackground(const Rgb& c)
{
    return std::abs(c[0] - 242) <= 1 && std::abs(c[1] - 242) <= 1 && std::abs(c[2] - 230) <= 1;
}

// The root window as xwd writes it.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

unsigned Big32(const unsigned char* p)
{
    return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | unsigned(p[3]);
}

int Channel(unsigned pixel, unsigned mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
}

bool CaptureDisplay(const std::string& display, Screen& screen)
{
    const std::string command = "xwd -root -silent -display " + display;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    if (pclose(pipe) != 0 || data.size() < 100)
        return false;
    unsigned h[25];
    for (int k = 0; k < 25; ++k)
        h[k] = Big32(data.data() + 4 * k);
    const unsigned headerSize = h[0], width = h[4], height = h[5], byteOrder = h[7];
    const unsigned bitsPerPixel = h[11], bytesPerLine = h[12], ncolors = h[19];
    const size_t start = headerSize + 12u * ncolors;
    // Xvfb packs a 24-bit screen three bytes a pixel.
    const unsigned bytes = bitsPerPixel / 8;
    if ((bytes != 3 && bytes != 4) || data.size() < start + size_t(bytesPerLine) * height)
        return false;
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    screen.pixels.resize(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* p = data.data() + start + size_t(y) * bytesPerLine + bytes * x;
            unsigned v = 0;
            for (unsigned k = 0; k < bytes; ++k)
                v |= unsigned(p[k]) << (8 * (byteOrder == 0 ? k : bytes - 1 - k));
            screen.pixels[size_t(y) * width + x] = {Channel(v, h[14]), Channel(v, h[15]),
                                                    Channel(v, h[16])};
        }
    return true;
}

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The mapped top-level window titled "vornik".
bool FindWindow(const std::string& display, Placement& found)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    // A window that XQueryTree lists may be gone when it is asked for its name (the game makes
    // and replaces windows while it starts); Xlib's own handler would end the test there.
    const auto previousHandler = XSetErrorHandler(IgnoreXError);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool ok = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned k = 0; k < count && !ok; ++k) {
            // SDL writes the name as UTF8_STRING, which XFetchName does not return.
            XTextProperty name = {};
            XWindowAttributes a;
            if (XGetWMName(d, children[k], &name) && name.value &&
                std::strcmp(reinterpret_cast<const char*>(name.value), "vornik") == 0 &&
                XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable) {
                found = {a.x, a.y, a.width, a.height};
                ok = true;
            }
            if (name.value)
                XFree(name.value);
        }
        if (children)
            XFree(children);
    }
    XSync(d, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(d);
    return ok;
}

// The desktop's scaling setting, as a desktop session writes it. The connection must stay open:
// Xvfb resets, and drops the property, when its last client leaves.
Display* SetXftDpi(const std::string& display, int dpi)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return nullptr;
    const std::string value = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False), XA_STRING,
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
    XSync(d, False);
    return d;
}

class Program {
public:
    // display "" runs without one.
    Program(const std::string& display, std::vector<std::string> args, const char* scaleVariable)
    {
        char path[] = "/tmp/vornik_stderr_XXXXXX";
        const int fd = mkstemp(path);
        errPath = path;
        pid = fork();
        if (pid == 0) {
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (scaleVariable)
                setenv("VORNIK_SCALE", scaleVariable, 1);
            else
                unsetenv("VORNIK_SCALE");
            dup2(fd, STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            std::vector<char*> argv = {const_cast<char*>(VORNIK_PROGRAM)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VORNIK_PROGRAM, argv.data());
            _exit(127);
        }
        close(fd);
    }

    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unlink(errPath.c_str());
    }

    // Exit status after a polite end (SIGTERM closes the window like the task bar does).
    int Stop()
    {
        if (pid > 0)
            kill(pid, SIGTERM);
        return Wait();
    }

    int Wait()
    {
        int status = -1;
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
            pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Errors() const
    {
        std::string text;
        if (std::FILE* f = std::fopen(errPath.c_str(), "r")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                text += static_cast<char>(c);
            std::fclose(f);
        }
        return text;
    }

    pid_t pid = -1;

private:
    std::string errPath;
};

// Waits (bounded) until the window is on the screen with its frame drawn.
bool WaitForFrame(const std::string& display, Placement& at, Screen& screen)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (FindWindow(display, at) && CaptureDisplay(display, screen) && at.x >= 0 && at.y >= 0 &&
            at.x + at.width <= screen.width && at.y + at.height <= screen.height &&
            screen.At(at.x, at.y + at.height - 1) == kFrame &&
            screen.At(at.x + at.width - 1, at.y) == kFrame &&
            NearBackground(screen.At(at.x + at.width / 2, at.y + at.height / 2)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The frame runs along all four edges of the window; just inside it is the background.
void ExpectFrameOnAllEdges(const Screen& s, const Placement& at, int band)
{
    int wrong = 0;
    for (int x = 0; x < at.width; ++x)
        for (int k = 0; k < band; ++k) {
            wrong += s.At(at.x + x, at.y + k) != kFrame;
            wrong += s.At(at.x + x, at.y + at.height - 1 - k) != kFrame;
        }
    for (int y = 0; y < at.height; ++y)
        for (int k = 0; k < band; ++k) {
            wrong += s.At(at.x + k, at.y + y) != kFrame;
            wrong += s.At(at.x + at.width - 1 - k, at.y + y) != kFrame;
        }
    EXPECT_EQ(wrong, 0) << "edge pixels that are not the frame";
    EXPECT_TRUE(NearBackground(s.At(at.x + band + 1, at.y + at.height / 2)));
    EXPECT_TRUE(NearBackground(s.At(at.x + at.width / 2, at.y + at.height - band - 2)));
}

// The first screen is the name prompt: "your name:" starts at 10 % of the width, its baseline
// at half the height.
int TitlePixels(const Screen& s, const Placement& at)
{
    int drawn = 0;
    for (int y = at.y + at.height * 45 / 100; y < at.y + at.height * 51 / 100; ++y)
        for (int x = at.x + at.width / 10; x < at.x + at.width * 45 / 100; ++x) {
            const Rgb c = s.At(x, y);
            drawn += std::abs(c[0] - 242) + std::abs(c[1] - 242) + std::abs(c[2] - 230) > 24;
        }
    return drawn;
}

// The program's lines about its scale; other start-up notes (sound off on a machine without a
// sound card, first start without settings) are not this test's business.
std::string ScaleLines(const std::string& errors)
{
    std::string kept;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string line = errors.substr(start, end - start);
        if (line.find("scale") != std::string::npos || line.find("SCALE") != std::string::npos)
            kept += line;
        start = end;
    }
    return kept;
}

TEST(ProgramOnScreen, FitsALaptopScreen)
{
    XvfbServer server;
    const std::string display = server.Start("1366x768x24");
    ASSERT_FALSE(display.empty());
    Program vornik(display, {}, nullptr);
    Placement at;
    Screen screen;
    ASSERT_TRUE(WaitForFrame(display, at, screen)) << "no whole window with its frame appeared";
    EXPECT_EQ(at.height, 768);
    EXPECT_EQ(at.width, 362);
    EXPECT_EQ(at.x, 120);
    EXPECT_EQ(at.y, 0);
    ExpectFrameOnAllEdges(screen, at, 1);
    EXPECT_GT(TitlePixels(screen, at), 30) << "no name prompt";
    EXPECT_EQ(vornik.Stop(), 0);
}

// The layout at s = 1, to hold the doubled window against.
Screen LayoutAtOne()
{
    XvfbServer server;
    const std::string display = server.Start("1024x1024x24");
    Program vornik(display, {"--scale", "1"}, nullptr);
    Placement at;
    Screen screen;
    Screen layout;
    if (!WaitForFrame(display, at, screen) || at.width != 376 || at.height != 798)
        return layout;
    layout.width = at.width;
    layout.height = at.height;
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
            layout.pixels.push_back(screen.At(at.x + x, at.y + y));
    vornik.Stop();
    return layout;
}

void ExpectDoubledLayout(const Screen& screen, const Placement& at, const Screen& layout)
{
    ASSERT_EQ(at.width, 752);
    ASSERT_EQ(at.height, 1596);
    // Every background or frame pixel of the layout, away from the edges of what is drawn on
    // it, covers the 2 x 2 real pixels at twice its position.
    int checked = 0;
    int wrong = 0;
    // The name prompt's cursor blinks, so the two captures may differ in its row: left out.
    const int cursorTop = 400, cursorBottom = 460;
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            if (y >= cursorTop && y < cursorBottom)
                continue;
            const Rgb c = layout.At(x, y);
            if (c != kFrame && !NearBackground(c))
                continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < layout.width && ny < layout.height)
                        uniform = layout.At(nx, ny) == c;
                }
            if (!uniform)
                continue;
            ++checked;
            for (int k = 0; k < 4; ++k)
                wrong += screen.At(at.x + 2 * x + k % 2, at.y + 2 * y + k / 2) != c;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, layout.width * layout.height * 9 / 10);
    ExpectFrameOnAllEdges(screen, at, 2);
}

TEST(ProgramOnScreen, DoubledByHandOnA4kScreen)
{
    const Screen layout = LayoutAtOne();
    ASSERT_EQ(layout.width, 376) << "no reference window at scale 1";
    XvfbServer server;
    const std::string display = server.Start("3840x2160x24");
    ASSERT_FALSE(display.empty());
    Program vornik(display, {"--scale", "2"}, nullptr);
    Placement at;
    Screen screen;
    ASSERT_TRUE(WaitForFrame(display, at, screen));
    EXPECT_EQ(at.x, 120);
    EXPECT_EQ(at.y, 120);
    ExpectDoubledLayout(screen, at, layout);
    EXPECT_GT(TitlePixels(screen, at), 4 * 30) << "no name prompt";
    EXPECT_EQ(vornik.Stop(), 0);
}

TEST(ProgramOnScreen, DesktopScalingOf200PercentDoublesTheWindow)
{
    XvfbServer server;
    const std::string display = server.Start("3840x2160x24");
    ASSERT_FALSE(display.empty());
    Display* session = SetXftDpi(display, 192);
    ASSERT_NE(session, nullptr);
    Program vornik(display, {}, nullptr);
    Placement at;
    Screen screen;
    EXPECT_TRUE(WaitForFrame(display, at, screen));
    EXPECT_EQ(at.width, 752);
    EXPECT_EQ(at.height, 1596);
    EXPECT_EQ(vornik.Stop(), 0);
    XCloseDisplay(session);
}

TEST(ProgramOnScreen, ScaleFromTheEnvironmentAndItsErrors)
{
    XvfbServer server;
    const std::string display = server.Start("1920x1200x24");
    ASSERT_FALSE(display.empty());
    {
        Program vornik(display, {}, "1.5");
        Placement at;
        Screen screen;
        ASSERT_TRUE(WaitForFrame(display, at, screen));
        EXPECT_EQ(at.width, 564);
        EXPECT_EQ(at.height, 1197);
        EXPECT_EQ(at.y, 3) << "moved up to fit the screen";
        EXPECT_EQ(vornik.Stop(), 0);
        EXPECT_EQ(ScaleLines(vornik.Errors()), "");
    }
    {
        // A bad variable is reported on one line and the scale chosen as without it.
        Program vornik(display, {}, "huge");
        Placement at;
        Screen screen;
        ASSERT_TRUE(WaitForFrame(display, at, screen));
        EXPECT_EQ(at.width, 376);
        EXPECT_EQ(vornik.Stop(), 0);
        const std::string errors = ScaleLines(vornik.Errors());
        EXPECT_NE(errors.find("VORNIK_SCALE"), std::string::npos) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
    {
        // The command line wins over the variable.
        Program vornik(display, {"--scale=1.25"}, "1.5");
        Placement at;
        Screen screen;
        ASSERT_TRUE(WaitForFrame(display, at, screen));
        EXPECT_EQ(at.width, 470);
        EXPECT_EQ(vornik.Stop(), 0);
    }
}

TEST(ProgramOnScreen, BadCommandLineExitsWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--scale", "0"}, {"--scale", "two"}, {"--scale"}, {"--scale=9"}, {"--fullscreen"}};
    for (const auto& args : cases) {
        Program vornik("", args, nullptr);
        EXPECT_EQ(vornik.Wait(), 2) << args[0];
        const std::string errors = vornik.Errors();
        EXPECT_EQ(errors.rfind("vornik: ", 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
}

// xdotool on a display; true when it succeeded.
bool XDo(const std::string& display, const std::string& args)
{
    const std::string command = "DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The window's own pixels of a capture.
std::vector<Rgb> WindowPixels(const Screen& s, const Placement& at)
{
    std::vector<Rgb> pixels;
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
            pixels.push_back(s.At(at.x + x, at.y + y));
    return pixels;
}

// A banner: the white band across the middle of a veiled window.
bool BannerShown(const Screen& s, const Placement& at)
{
    return s.At(at.x + 4, at.y + at.height / 2)[0] > 170 &&
           s.At(at.x + 4, at.y + at.height * 3 / 10)[0] < 100;
}

// In play, the focus given to the root window: the picture holds still for 3 s under the
// "paused" banner; a key with the focus back sets the game going again.
TEST(ProgramPaused, FocusAwayHoldsTheGameAndAKeyBringsItBack)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    XvfbServer server;
    const std::string display = server.Start("1024x1024x24");
    ASSERT_FALSE(display.empty());
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    const std::string root = std::to_string(DefaultRootWindow(x));
    const std::string focusGame = "search --sync --name '^vornik$' windowfocus --sync";

    Program program(display, {"--scale", "1"}, nullptr);
    Placement at;
    Screen screen;
    ASSERT_TRUE(WaitForFrame(display, at, screen)) << program.Errors();
    ASSERT_TRUE(XDo(display, focusGame));
    XDo(display, "type --delay 20 tester");
    XDo(display, "key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // A game may end (no steering) in its game-over dissolve, which refuses the pause; then
    // the next game is tried.
    bool held = false;
    Screen before, after;
    for (int attempt = 0; attempt < 3 && !held; ++attempt) {
        XDo(display, focusGame);
        XDo(display, "key Escape");
        XDo(display, "key Return");  // "New Game"
        // Past "Ready?" and "Go!": the trail moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(2400));
        ASSERT_TRUE(XDo(display, "windowfocus --sync " + root));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(CaptureDisplay(display, before));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_TRUE(CaptureDisplay(display, after));
        held = BannerShown(before, at) && WindowPixels(before, at) == WindowPixels(after, at);
    }
    ASSERT_TRUE(held) << "the picture moved, or no banner, in 3 s without the focus";

    // "paused" on the band, as "Ready?" would stand there.
    int text = 0;
    for (int y = at.y + at.height * 47 / 100; y < at.y + at.height * 53 / 100; ++y)
        for (int px = at.x + at.width / 3; px < at.x + at.width * 2 / 3; ++px)
            text += after.At(px, y)[0] < 100;
    EXPECT_GT(text, 40) << "no text on the band";

    ASSERT_TRUE(XDo(display, focusGame));
    XDo(display, "key space");
    bool moving = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Screen now;
    while (!moving && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        moving = CaptureDisplay(display, now) && !BannerShown(now, at) &&
                 WindowPixels(now, at) != WindowPixels(after, at);
    }
    EXPECT_TRUE(moving) << "the game did not go on after a key";
    EXPECT_EQ(program.Stop(), 0);
    XCloseDisplay(x);
}

TEST(Program, ExitsWithZeroWithoutADisplay)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::freopen("/dev/null", "w", stderr);
        execl(VORNIK_PROGRAM, VORNIK_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
