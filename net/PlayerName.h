// The rule for a player's name, shared by the name prompt, the settings file and the service.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kPlayerNameMaxChars = 8;

// A character the prompt takes: printable ASCII but the space. The font has a glyph for each
// and the service stores them as they are.
constexpr bool IsPlayerNameChar(char c)
{
    return c > 32 && c < 127;
}

// 1 to kPlayerNameMaxChars characters, each one IsPlayerNameChar.
bool IsValidPlayerName(std::string_view name);
