// The replies the game takes for a table, and what every other reply counts as.
#include "ServiceReply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* Name(EServiceReply reply)
{
    switch (reply) {
    case EServiceReply::kTable: return "table";
    case EServiceReply::kLimited: return "limited";
    case EServiceReply::kRefused: return "refused";
    case EServiceReply::kUnavailable: return "unavailable";
    }
    return "?";
}

TEST(ServiceReply, OnlyAWholeTableIsATable)
{
    const std::string table = "\n\nanna\n496\nZo<&%\"'#\n12";
    const struct {
        const char* what;
        bool reached;
        long status;
        bool complete;
        std::string body;
        EServiceReply reply;
    } cases[] = {
        {"a table", true, 200, true, table, EServiceReply::kTable},
        {"an empty table", true, 200, true, "", EServiceReply::kTable},
        {"no service", false, 0, false, "", EServiceReply::kUnavailable},
        {"accepted, never answered", true, 0, false, "", EServiceReply::kUnavailable},
        {"a table cut short", true, 200, false, table.substr(0, 9), EServiceReply::kUnavailable},
        {"the limit", true, 429, true, "too many submissions, try again in a minute\n",
         EServiceReply::kLimited},
        {"a bad check value", true, 400, true, "bad check value\n", EServiceReply::kRefused},
        {"the store is down", true, 503, true, "the table cannot be read now\n",
         EServiceReply::kUnavailable},
        {"a server error", true, 500, true, "server error\n", EServiceReply::kUnavailable},
        {"a wrong address", true, 404, true, "not found\n", EServiceReply::kUnavailable},
        {"a proxy's page", true, 200, true, "<html><body>Login</body></html>",
         EServiceReply::kUnavailable},
        {"a service's message with status 200", true, 200, true, "try again later\n",
         EServiceReply::kUnavailable},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(ClassifyReply(c.reached, c.status, c.complete, c.body)), Name(c.reply))
            << c.what;
}

TEST(ServiceReply, TheTablesForm)
{
    const struct {
        std::string text;
        bool table;
    } cases[] = {
        {"", true},
        {"\n", true},  // the empty row alone
        {"\n\nanna\n496", true},
        {"\n\nanna\n496\nbob\n7", true},
        {"\n\nanna\n496\n", false},  // a name line without its score
        {"\n\nanna", false},
        {"anna\n496", false},  // no empty row first
        {"\n\nanna\n49x", false},
        {"\n\nanna\n", false},
        {"\n\n\n496", false},  // an empty name
        {"\n\nan\x01na\n496", false},
        {"\n\nanna\n12345678901", false},
        {"not available", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTableText(c.text), c.table) << '"' << c.text << '"';
}

TEST(ServiceReply, AScoreWaitsOnlyWhereALaterRequestMaySucceed)
{
    EXPECT_TRUE(WorthSendingLater(EServiceReply::kLimited));
    EXPECT_TRUE(WorthSendingLater(EServiceReply::kUnavailable));
    EXPECT_FALSE(WorthSendingLater(EServiceReply::kRefused));
    EXPECT_FALSE(WorthSendingLater(EServiceReply::kTable));
}

}  // namespace
