#include "CGmVerifier.h"

#include <algorithm>
#include <ctime>

#include "CGmBeatSchedule.h"
#include "CGmPlay.h"
#include "CGmRecord.h"

namespace {

constexpr double kSampleRate = 44100.0;
// The CPU clock is read once in this many events.
constexpr uint64_t kCpuCheckEvents = 4096;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The play state's handler during a replay: frame time from the last frame event, each clock
// reading from the event the stage wrote when the play state made it.
class CReplayHandler : public CGmPlay::CHandler {
public:
    explicit CReplayHandler(CGmEventReader& reader_) : reader(reader_) {}

    double FrameTime() override { return frame; }
    double ClockTime() override
    {
        CGmEvent event;
        std::string why;
        if (reader.Next(event, why) != CGmEventReader::ENext::kEvent ||
            event.kind != CGmEvent::kClock) {
            Fault("the play state read the clock where the record has none");
            return frame;
        }
        if (event.time < lastClock || (hasFrame && event.time < frame)) {
            Fault("a clock reading goes backwards");
            return frame;
        }
        lastClock = event.time;
        return event.time;
    }
    void PlayEffect(int) override {}
    void OnGameEnd(bool submit) override
    {
        if (submit)
            ended = true;
        else
            restartDue = true;
    }

    void Fault(const char* why)
    {
        if (fault.empty())
            fault = why;
    }

    CGmEventReader& reader;
    double frame = 0.0;
    bool hasFrame = false;
    double lastClock = -1e300;
    bool ended = false;
    bool restartDue = false;
    std::string fault;
};

CGmVerifier::Outcome Refuse(CGmVerifier::Outcome outcome, const std::string& why)
{
    outcome.result = CGmVerifier::EResult::kRefused;
    outcome.why = why;
    return outcome;
}

}  // namespace

CGmVerifier::Outcome CGmVerifier::Verify(std::span<const uint8_t> bytes, int claimedScore,
                                         double cpuLimitSeconds)
{
    const double cpuStart = ThreadCpuSeconds();
    Outcome outcome;
    CGmGame game;
    switch (CGmRecordParser::Parse(bytes, game, outcome.why)) {
    case CGmRecordParser::EResult::kOk: break;
    case CGmRecordParser::EResult::kMalformed: outcome.result = EResult::kMalformed; return outcome;
    case CGmRecordParser::EResult::kTooLarge: outcome.result = EResult::kTooLarge; return outcome;
    case CGmRecordParser::EResult::kUnknown: outcome.result = EResult::kUnknown; return outcome;
    }
    if (game.rulesHash != record::BuiltinRulesHash()) {
        outcome.result = EResult::kUnknown;
        outcome.why = "played with a music or rules this service does not know";
        return outcome;
    }
    if (game.seed < 1 || game.seed >= CGmPlay::kRandomModulus)
        return Refuse(outcome, "the game's seed is not a state of its random stream");

    CGmEventReader reader(game);
    CReplayHandler handler(reader);
    CGmPlay play(handler, game.seed);
    play.board.Build();
    // The record holds the stream as the game found it: construction has drawn from it since.
    play.rng = game.seed;

    CGmBeatSchedule music(game.music);
    const uint64_t base = music.Samples();
    music.Restart();
    double firstFrame = 0.0;
    double lowest = 0.0, highest = 0.0;  // beat time less frame time, over the game

    // The stage's start of a game, then the events in the order the stage wrote them.
    play.NewGame(StageState::Play);
    if (!handler.fault.empty())
        return Refuse(outcome, handler.fault);

    // A beat the music gives before `sample` that the record leaves out.
    auto missingBefore = [&music, base](uint64_t sample) {
        uint64_t beat = 0;
        if (music.NextBeat(base + sample, beat))
            return "a beat of the music is missing at sample " + std::to_string(beat - base);
        return std::string();
    };

    CGmEvent event;
    std::string why;
    for (uint64_t n = 1;; ++n) {
        // At least, not more than: Windows counts a thread's time in steps of about 16 ms, so a
        // short replay may read no time at all.
        if (n % kCpuCheckEvents == 0 && ThreadCpuSeconds() - cpuStart >= cpuLimitSeconds)
            return Refuse(outcome, "the replay took more than its CPU time");
        if (reader.Next(event, why) != CGmEventReader::ENext::kEvent)
            return Refuse(outcome, "the record ends before the game does");
        if (handler.ended && event.kind != CGmEvent::kEnd)
            return Refuse(outcome, "events after the game's end");

        switch (event.kind) {
        case CGmEvent::kFrame:
            if (handler.hasFrame && event.time < handler.frame)
                return Refuse(outcome, "a frame time goes backwards");
            if (!handler.hasFrame)
                firstFrame = event.time;
            handler.frame = event.time;
            handler.hasFrame = true;
            break;
        case CGmEvent::kUpdate: play.Update(); break;
        case CGmEvent::kClock:
            return Refuse(outcome, "a clock reading the play state did not make");
        case CGmEvent::kRestart: {
            if (!handler.restartDue)
                return Refuse(outcome, "a restart of the music the game did not ask for");
            if (const std::string missing = missingBefore(event.sample); !missing.empty())
                return Refuse(outcome, missing);
            music.Restart();
            handler.restartDue = false;
            break;
        }
        case CGmEvent::kBeat: {
            if (const std::string missing = missingBefore(event.sample); !missing.empty())
                return Refuse(outcome, missing);
            uint64_t beat = 0;
            if (!music.NextBeat(base + event.sample + 1, beat))
                return Refuse(outcome, "a beat at sample " + std::to_string(event.sample) +
                                           " that the music does not give");
            if (event.direction != CGmPlay::DIR_SW && event.direction != CGmPlay::DIR_SE)
                return Refuse(outcome, "a direction the player cannot steer");
            if (!handler.hasFrame)
                return Refuse(outcome, "a beat before the first frame");
            const double lead =
                static_cast<double>(event.sample) / kSampleRate - (handler.frame - firstFrame);
            lowest = outcome.beats == 0 ? lead : std::min(lowest, lead);
            highest = outcome.beats == 0 ? lead : std::max(highest, lead);
            if (highest - lowest > kRingSeconds + kFrameSlack)
                return Refuse(outcome, "the beats and the frames do not keep time at sample " +
                                           std::to_string(event.sample));
            play.Step(event.direction);
            ++outcome.beats;
            break;
        }
        case CGmEvent::kEnd: {
            if (!handler.ended)
                return Refuse(outcome, "the record ends before the game does");
            if (const std::string missing = missingBefore(event.sample); !missing.empty())
                return Refuse(outcome, missing);
            outcome.score = play.score;
            outcome.seconds = handler.frame - firstFrame;
            if (event.score != play.score)
                return Refuse(outcome, "the record's score " + std::to_string(event.score) +
                                           " is not the " + std::to_string(play.score) +
                                           " it plays to");
            if (claimedScore != play.score)
                return Refuse(outcome, "the submitted score " + std::to_string(claimedScore) +
                                           " is not the " + std::to_string(play.score) +
                                           " the record plays to");
            outcome.result = EResult::kVerified;
            outcome.why.clear();
            return outcome;
        }
        }
        if (!handler.fault.empty())
            return Refuse(outcome, handler.fault);
    }
}
