// The one name rule that the prompt, the settings file and the service share.
#include "PlayerName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlayerName, OneToEightPrintableCharactersButTheSpace)
{
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"a", true},
        {"abcdefgh", true},
        {"!~\"%&<>'", true},  // the edges of the range and the characters a URL must escape
        {"", false},
        {"abcdefghi", false},
        {"a b", false},
        {"tab\t", false},
        {std::string("a\0b", 3), false},
        {"caf\xc3\xa9", false},  // UTF-8 bytes are above 126
        {"del\x7f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidPlayerName(c.name), c.valid) << '"' << c.name << '"';
    EXPECT_EQ(kPlayerNameMaxChars, 8u);
}

}  // namespace
