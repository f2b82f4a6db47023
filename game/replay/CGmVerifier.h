// Plays a game's record again on the play state, without window, GL or sound, and says whether
// it reproduces the submitted score: the highscore service keeps a score as proven only then.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class CGmVerifier {
public:
    enum class EResult {
        kVerified,
        kMalformed,  // not a well-formed record
        kTooLarge,  // beyond the record's caps
        kUnknown,  // played with a version or rules this verifier does not know
        kRefused,  // well formed, but it does not reproduce
    };

    struct Outcome {
        EResult result = EResult::kMalformed;
        std::string why;
        int score = 0;  // the score the record played to
        uint64_t beats = 0;
        double seconds = 0.0;  // the game's length in frame time
    };

    // A beat and the frame that saw it agree within the audio ring (the stage writes up to a
    // ring ahead of what plays) and the time a frame may take to reach its audio.
    static constexpr double kRingSeconds = 2048.0 / 44100.0;
    static constexpr double kFrameSlack = 0.1;
    // A record at the cap of a real game (two and a half hours) plays again in about 0.1 s.
    static constexpr double kCpuLimitSeconds = 0.5;

    static Outcome Verify(std::span<const uint8_t> record, int claimedScore,
                          double cpuLimitSeconds = kCpuLimitSeconds);
};
