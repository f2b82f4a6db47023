#pragma once

#include <string>
#include <string_view>

#include "PlayerName.h"

// One score sent to the service, taken apart and checked from the raw query text.
struct CSubmission {
    static constexpr std::size_t kMaxQueryChars = 255;
    static constexpr std::size_t kMaxNameChars = kPlayerNameMaxChars;
    static constexpr int kMaxScore = 99'999'999;

    std::string name;
    int score = 0;

    // Reads "name=…&score=…&cs=…" (the fields in any order, each once, nothing else). Returns
    // an empty string when the submission is valid, otherwise a short reason for the player.
    std::string Parse(std::string_view query);
};

// A name the game can type: 1 to 8 characters, each a printable ASCII character but the space.
bool IsValidName(std::string_view name);
bool IsValidScore(long long score);
