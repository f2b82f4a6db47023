// Long games played on the play state as the stage plays them (frames at 60 per second with
// the lateness of real frames, the audio a block ahead), recorded, then verified again and again: the record's bytes per
// minute of play and the verifier's CPU time, each scaled to ten minutes of play.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "CGmVerifier.h"
#include "RecordedGame.h"

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct LongGame {
    int seed;
    const char* steer;
};

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // Steering that keeps these games going for more than ten minutes, most of them games over
    // with a score of 0 that start again at once, as the play state does.
    const LongGame games[] = {{37, "RRRLRLLL"}, {4, "R"}, {5, "R"}};
    std::printf("%-12s %8s %7s %7s %10s %9s %10s %12s\n", "game", "minutes", "beats", "score",
                "bytes", "bytes/min", "verify ms", "ms/10 min");
    for (const LongGame& g : games) {
        // Frame times from a nanosecond counter, each up to 4 ms late as real frames come.
        test::Pace pace;
        pace.jitter = 0.004;
        const test::RecordedGame game =
            test::PlayRecorded(g.seed, test::Script(g.steer), 60 * 60 * 40, pace);
        if (!game.ended) {
            std::printf("%d %s: the game did not end\n", g.seed, g.steer);
            return 1;
        }
        const double minutes = game.seconds / 60;
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            const double start = CpuSeconds();
            const CGmVerifier::Outcome outcome = CGmVerifier::Verify(game.record, game.score);
            times.push_back(CpuSeconds() - start);
            if (outcome.result != CGmVerifier::EResult::kVerified) {
                std::printf("%d %s: refused: %s\n", g.seed, g.steer, outcome.why.c_str());
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%3d %-8s %8.1f %7llu %7d %10zu %9.0f %10.2f %12.2f\n", g.seed, g.steer,
                    minutes, static_cast<unsigned long long>(game.beats), game.score,
                    game.record.size(), static_cast<double>(game.record.size()) / minutes,
                    1e3 * median, 1e3 * median * 10 / minutes);
    }
    return 0;
}
