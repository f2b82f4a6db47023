// The stage in its real window: the time from start to the first menu frame (process start, the
// window, the first frame's loading of every resource, the first screen drawn), then the CPU
// time of a frame in the menu and in play, then the CPU share of ten seconds paused (the focus
// taken away in play). A small program, run by hand; not a test:
//   build/bench/stage/bench_stage [FRAMES]
// With --start RUNS it only starts the game, RUNS times, each run ending at its first frame, and
// prints the median time of each step of the start-up (as the window, the fonts, the sound and
// the stage mark them) and of the whole:
//   build/bench/stage/bench_stage --start 40
// Without DISPLAY it starts a private Xvfb. Sound goes to SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise. The stage is reached through the window's handler interface
// only: a name and Return, then Return on the menu's first entry ("New Game").
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CGmStage.h"
#include "CWndSDL.h"
#include "StartMarks.h"
#include "Startup.h"
#include "XvfbServer.h"

namespace {

double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The stage's handler calls, passed through, with the frame's times taken around them.
class CProbe : public CWnd::CHandler {
public:
    // frames_ 0: the run ends with the first frame.
    CProbe(CGmStage& stage_, double started_, int frames_)
        : stage(stage_), started(started_), framesPerPhase(frames_)
    {
    }

    bool OnInit() override { return stage.OnInit(); }
    void OnRefresh() override { stage.OnRefresh(); }
    bool OnExit() override { return stage.OnExit(); }
    void OnKeyUp(KeyCode key) override { stage.OnKeyUp(key); }
    void OnKeyDown(KeyCode key) override { stage.OnKeyDown(key); }
    void OnChar(char c) override { stage.OnChar(c); }
    void OnMouseButton(int button, int state) override { stage.OnMouseButton(button, state); }
    void OnResize() override { stage.OnResize(); }
    void OnSpare() override { stage.OnSpare(); }
    void OnPointerHidden(bool hidden) override { stage.OnPointerHidden(hidden); }
    void OnFocus(bool focused) override { stage.OnFocus(focused); }

    bool OnFrame() override
    {
        const double wall = Seconds(CLOCK_MONOTONIC);
        if (lastFrame > 0.0)
            longestGap = std::max(longestGap, wall - lastFrame);
        lastFrame = wall;
        const double process = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double thread = Seconds(CLOCK_THREAD_CPUTIME_ID);
        stage.OnFrame();
        const double end = Seconds(CLOCK_MONOTONIC);
        frameWork.push_back(Seconds(CLOCK_THREAD_CPUTIME_ID) - thread);
        if (frame == 0) {
            firstFrame = end - started;
            firstFrameCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        }
        ++frame;
        if (framesPerPhase == 0)
            return false;
        if (frame == 1) {
            // The name prompt: a name, and Return, as the window delivers them.
            for (char c : std::string("bench"))
                Type(c);
            Press(KEY_RETURN, '\r');
            Mark(wall, process, "menu");
        } else if (frame == 1 + framesPerPhase) {
            Report();
            Press(KEY_RETURN, '\r');  // "New Game"
            Mark(wall, process, "play");
        } else if (frame >= 1 + 2 * framesPerPhase && phase == "play") {
            // The focus goes away (tried again while the game-over dissolve refuses a pause).
            stage.OnFocus(false);
            if (stage.Paused()) {
                Report();
                Mark(wall, process, "paused");
            }
        } else if (phase == "paused" && wall - phaseWall >= kPausedSeconds) {
            Report();
            return false;
        } else if (phase == "play" && frame % 30 == 0) {
            // Steer now and then, as a player would.
            const KeyCode key = (frame / 30) % 2 ? KEY_LEFT : KEY_RIGHT;
            stage.OnKeyDown(key);
            stage.OnKeyUp(key);
        }
        return true;
    }

    void Type(char c) { stage.OnChar(c); }

    void Press(KeyCode key, char c)
    {
        stage.OnKeyDown(key);
        stage.OnChar(c);
        stage.OnKeyUp(key);
    }

    void Mark(double wall, double process, const char* name)
    {
        phase = name;
        phaseWall = wall;
        phaseCpu = process;
        frameWork.clear();
        longestGap = 0.0;
        lastFrame = 0.0;  // the gap after this frame holds its own work (the loading, a key)
    }

    void Report()
    {
        const double wall = Seconds(CLOCK_MONOTONIC) - phaseWall;
        const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - phaseCpu;
        const auto n = static_cast<double>(frameWork.size());
        std::vector<double> sorted = frameWork;
        std::sort(sorted.begin(), sorted.end());
        double work = 0.0;
        for (double w : frameWork)
            work += w;
        std::printf(
            "%-4s %4zu frames in %.2f s: %.1f frames/s; process CPU %.2f ms/frame (%.0f %% of a "
            "core); frame work on the game's thread %.3f ms mean, %.3f ms median, %.3f ms max; "
            "longest time between two frames %.1f ms\n",
            phase.c_str(), frameWork.size(), wall, n / wall, 1000.0 * cpu / n, 100.0 * cpu / wall,
            1000.0 * work / n, 1000.0 * sorted[sorted.size() / 2], 1000.0 * sorted.back(),
            1000.0 * longestGap);
    }

    static constexpr double kPausedSeconds = 10.0;

    CGmStage& stage;
    double started;
    int framesPerPhase;
    int frame = 0;
    double firstFrame = 0.0;
    double firstFrameCpu = 0.0;
    std::string phase;
    double phaseWall = 0.0;
    double phaseCpu = 0.0;
    std::vector<double> frameWork;
    // The sound output holds 46 ms: a longer time between two frames would leave it empty.
    double lastFrame = 0.0;
    double longestGap = 0.0;
};

// The marks since the start, one "milliseconds<TAB>thread<TAB>step" line each, for the parent to
// gather; the threads are numbered as they first mark, the game's own (the first) being 0.
void PrintMarks(double started)
{
    std::vector<std::thread::id> threads;
    for (const StartMarks::CMark& mark : StartMarks::Take()) {
        const double at =
            std::chrono::duration<double>(mark.at.time_since_epoch()).count() - started;
        auto lane = std::find(threads.begin(), threads.end(), mark.thread);
        if (lane == threads.end())
            lane = threads.insert(lane, mark.thread);
        std::printf("%.3f\t%td\t%s\n", 1000.0 * at, lane - threads.begin(), mark.step);
    }
}

int Child(double started, int frames)
{
    // steady_clock is CLOCK_MONOTONIC here, the clock of `started`.
    StartMarks::Mark("process image, static objects");
    CWndSDL window;
    StartMarks::Mark("SDL video");
    window.title = "vornik";
    window.width = 376;
    window.height = 798;
    window.posX = 120;
    window.posY = 120;
    window.fullscreen = false;
    gScript.dataPath = gDataPath;
    auto* stage = new CGmStage(window);
    StartMarks::Mark("stage constructed");
    CProbe probe(*stage, started, frames);
    window.handler = &probe;
    const bool ran = window.Run();
    delete stage;
    if (!ran || probe.frame == 0) {
        std::fprintf(stderr, "bench_stage: the window did not run\n");
        return 1;
    }
    if (frames == 0) {
        PrintMarks(started);
        std::printf("%.3f\t0\tfirst frame\n", 1000.0 * probe.firstFrame);
        return 0;
    }
    std::printf("start to the first menu frame: %.1f ms (process CPU %.1f ms)\n",
                1000.0 * probe.firstFrame, 1000.0 * probe.firstFrameCpu);
    return 0;
}

// Runs the program once as a child, its start taken just before it is executed; its output, or
// "" when it failed.
std::string RunChild(const char* program, int frames, bool quiet)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    char started[64];
    std::snprintf(started, sizeof started, "%.9f", Seconds(CLOCK_MONOTONIC));
    const std::string frameCount = std::to_string(frames);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
        }
        execl("/proc/self/exe", program, "--child", started, frameCount.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : "";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each step's time is from the mark before it on the same thread to its own (a thread's first
// step: from the last mark of any thread before it); a step marked twice in a run (a window made
// twice) counts as two steps of the same name.
int StartRuns(const char* program, int runs)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> took, at;
    std::map<std::string, std::string> laneOf;
    std::vector<double> total;
    for (int run = 0; run < runs; ++run) {
        const std::string output = RunChild(program, 0, true);
        if (output.empty()) {
            std::fprintf(stderr, "bench_stage: run %d failed\n", run + 1);
            return 1;
        }
        std::istringstream lines(output);
        std::string line;
        double last = 0.0;
        std::map<std::string, double> previous;
        std::map<std::string, int> seen;
        while (std::getline(lines, line)) {
            const size_t tab = line.find('\t');
            const size_t tab2 = line.find('\t', tab + 1);
            if (tab2 == std::string::npos)
                continue;
            const double ms = std::atof(line.substr(0, tab).c_str());
            const std::string lane = line.substr(tab + 1, tab2 - tab - 1);
            std::string step = line.substr(tab2 + 1);
            if (step == "first frame") {
                total.push_back(ms);
                continue;
            }
            if (int again = seen[step]++)
                step += " (" + std::to_string(again + 1) + ")";
            if (!took.count(step))
                order.push_back(step);
            laneOf[step] = lane;
            took[step].push_back(ms - (previous.count(lane) ? previous[lane] : last));
            at[step].push_back(ms);
            previous[lane] = ms;
            last = ms;
        }
    }
    std::printf("%-34s %6s %10s %10s   (medians of %d runs)\n", "step ending", "thread", "took ms",
                "at ms", runs);
    for (const std::string& step : order)
        std::printf("%-34s %6s %10.2f %10.2f\n", step.c_str(), laneOf[step].c_str(),
                    Median(took[step]), Median(at[step]));
    std::sort(total.begin(), total.end());
    std::printf("start to the first menu frame: median %.1f ms, min %.1f, max %.1f\n",
                Median(total), total.front(), total.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return Child(std::atof(argv[2]), std::atoi(argv[3]));
    const bool startOnly = argc >= 2 && std::strcmp(argv[1], "--start") == 0;
    const int frames = startOnly ? 0 : argc >= 2 ? std::atoi(argv[1]) : 300;
    const int runs = startOnly ? (argc >= 3 ? std::atoi(argv[2]) : 20) : 1;
    if ((!startOnly && frames < 10) || runs < 1) {
        std::fprintf(stderr,
                     "usage: bench_stage [FRAMES per phase, at least 10] | --start [RUNS]\n");
        return 2;
    }

    XvfbServer xvfb;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        if (xvfb.Start("1024x1024x24").empty()) {
            std::fprintf(stderr, "bench_stage: no DISPLAY and no Xvfb\n");
            return 1;
        }
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
    }
    LimitSoftwareRasterizerThreads();  // as the game does
    setenv("SDL_AUDIODRIVER",
           std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", 1);
    // No highscore traffic leaves the machine; nothing answers here.
    setenv("VORNIK_HIGHSCORE_URL", "http://127.0.0.1:9", 0);

    // The settings (the name typed, the volume) go to a folder of the run's own.
    char configHome[] = "/tmp/vornik_bench_config_XXXXXX";
    if (!mkdtemp(configHome)) {
        std::fprintf(stderr, "bench_stage: cannot make a settings folder\n");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", configHome, 1);

    // The start is the moment before the program is executed.
    int status = 0;
    if (startOnly) {
        status = StartRuns(argv[0], runs);
    } else {
        const std::string output = RunChild(argv[0], frames, false);
        std::fputs(output.c_str(), stdout);
        status = output.empty() ? 1 : 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(configHome, ignored);
    xvfb.Stop();
    return status;
}
