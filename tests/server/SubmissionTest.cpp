/*
 * Checks how a score submission's query string is taken apart and refused, and how the rate
 * limiter counts events. Query builds strings whose check value fits the score and the stated name
 * length, so a case can break one rule at a time; Parse returns an empty string for a valid query
 * and otherwise the reason. The limiter test passes its own time points, so it never sleeps.
 */
#include "CRateLimiter.h"
#include "CSubmission.h"
#include "CheckValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// nameLength is the length after decoding, where an escape such as %22 counts as one character:
// "%22O%27N%25" is passed with 5. The name goes in as it stands, so the caller escapes it, or
// leaves it raw to provoke a refusal.
std::string Query(const std::string& encodedName, int nameLength, long long score)
{
    return "name=" + encodedName + "&score=" + std::to_string(score) +
           "&cs=" + std::to_string(CheckValue(static_cast<int>(score), nameLength));
}

struct CParseCase {
    const char* what;
    std::string query;
    std::string reason;  // empty: valid
    std::string name;
};

TEST(Submission, ParsesOrRefusesWithAReason)
{
    // Fits a score of 100 with a five-character name, for the cases that spell out their fields by
    // hand.
    const std::string sum = std::to_string(CheckValue(100, 5));
    const CParseCase cases[] = {
        {"plain", Query("alice", 5, 100), "", "alice"},
        {"fields in another order", "cs=" + sum + "&score=100&name=alice", "", "alice"},
        {"escaped quotes and percent", Query("%22O%27N%25", 5, 100), "", "\"O'N%"},
        {"lower-case escapes", Query("%7e%2a", 2, 100), "", "~*"},
        {"eight characters, largest score", Query("%21%21%21%21%21%21%21%21", 8, 99'999'999), "",
         "!!!!!!!!"},
        {"wrong check value", "name=alice&score=100&cs=" + std::to_string(CheckValue(100, 5) + 1),
         "bad check value", ""},
        {"check value of another length", Query("alice", 4, 100), "bad check value", ""},
        {"nine characters", Query("abcdefghi", 9, 100), "bad name", ""},
        {"empty name", Query("", 0, 100), "bad name", ""},
        {"escaped space", Query("a%20b", 3, 100), "bad name", ""},
        {"line feed", Query("a%0Ab", 3, 100), "bad name", ""},
        {"nul", Query("a%00b", 3, 100), "bad name", ""},
        {"delete", Query("a%7F", 2, 100), "bad name", ""},
        {"non-ASCII", Query("%C3%A9", 2, 100), "bad name", ""},
        {"SQL with spaces", Query("%27%20OR%201%3D1", 8, 100), "bad name", ""},
        {"raw space", Query("a b", 3, 100), "malformed query", ""},
        {"raw quote", Query("a'b", 3, 100), "malformed query", ""},
        {"raw double quote", Query("a\"b", 3, 100), "malformed query", ""},
        {"raw plus", Query("a+b", 3, 100), "malformed query", ""},
        {"stray percent", Query("a%b", 3, 100), "malformed query", ""},
        {"bad escape digits", Query("a%zz", 4, 100), "malformed query", ""},
        {"cut escape", Query("ab%4", 4, 100), "malformed query", ""},
        {"escape at the end", "score=100&cs=" + sum + "&name=ab%", "malformed query", ""},
        {"SQL fragment", "name=x'--&score=1&cs=1;DROP", "malformed query", ""},
        {"equals in a value", "name=a=b&score=100&cs=" + sum, "malformed query", ""},
        {"zero score", Query("alice", 5, 0), "score out of range", ""},
        {"negative score", Query("alice", 5, -5), "score out of range", ""},
        {"huge score", Query("alice", 5, 100'000'000), "score out of range", ""},
        {"endless digits", "name=alice&score=99999999999999999999&cs=" + sum, "bad score", ""},
        {"signed score", "name=alice&score=%2B100&cs=" + sum, "bad score", ""},
        {"exponent", "name=alice&score=1e2&cs=" + sum, "bad score", ""},
        {"check value not a number", "name=alice&score=100&cs=abc", "bad check value", ""},
        {"missing field", "name=alice&score=100", "missing field", ""},
        {"unknown field", Query("alice", 5, 100) + "&x=1", "unknown field", ""},
        {"repeated field", Query("alice", 5, 100) + "&name=bob", "repeated field", ""},
        {"no value pairs", "alice", "malformed query", ""},
        {"empty pair", Query("alice", 5, 100) + "&", "malformed query", ""},
        {"too long", Query("alice", 5, 100) + std::string(256, 'x'), "query too long", ""},
    };
    for (const CParseCase& c : cases) {
        // A new object for each case, so no field of an earlier query can be taken for a result of
        // this one.
        CSubmission submission;
        EXPECT_EQ(submission.Parse(c.query), c.reason) << c.what << ": " << c.query;
        // The name is compared for accepted queries only; nothing is expected of it after a
        // refusal.
        if (c.reason.empty()) {
            EXPECT_EQ(submission.name, c.name) << c.what;
        }
    }
}

TEST(Submission, ScoreIsKeptExactly)
{
    CSubmission submission;
    ASSERT_EQ(submission.Parse(Query("bob", 3, 4711)), "");
    EXPECT_EQ(submission.score, 4711);
}

// With a limit of 3 in 60 s, the accepted events of "a" are at 0, 10 and 20 s, so 30 s is refused.
// "b" has a count of its own and passes at that same moment.
TEST(RateLimiter, SlidingWindowPerAddress)
{
    using namespace std::chrono_literals;
    CRateLimiter limiter(3, 60s);
    // Starts well after the clock's epoch, so looking back 60 s from here does not go below zero.
    const auto t0 = CRateLimiter::Clock::time_point() + 1000s;
    EXPECT_TRUE(limiter.Allow("a", t0));
    EXPECT_TRUE(limiter.Allow("a", t0 + 10s));
    EXPECT_TRUE(limiter.Allow("a", t0 + 20s));
    EXPECT_FALSE(limiter.Allow("a", t0 + 30s));
    EXPECT_TRUE(limiter.Allow("b", t0 + 30s));
    // The first event leaves the window at t0 + 60 s, the refused one never counted.
    EXPECT_FALSE(limiter.Allow("a", t0 + 59s));
    // An event exactly 60 s old no longer counts. Now 10, 20 and 60 are in the window, so 61 s is
    // refused; at 70 s the event of 10 s drops out and there is room again.
    EXPECT_TRUE(limiter.Allow("a", t0 + 60s));
    EXPECT_FALSE(limiter.Allow("a", t0 + 61s));
    EXPECT_TRUE(limiter.Allow("a", t0 + 70s));
}

}  // namespace
