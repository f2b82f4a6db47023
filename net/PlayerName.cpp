#include "PlayerName.h"

#include <algorithm>

bool IsValidPlayerName(std::string_view name)
{
    return !name.empty() && name.size() <= kPlayerNameMaxChars &&
           std::all_of(name.begin(), name.end(), IsPlayerNameChar);
}
