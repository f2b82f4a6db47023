// What the service's reply to one request means to the game. Only a whole table counts as a
// table; anything else (a refusal, a limit, a server error, a reply cut short or none at all) is
// the game's to put in its own words, never the service's text.
#pragma once

#include <string>

enum class EServiceReply {
    kTable,  // a whole table, possibly empty
    kLimited,  // 429: too many scores from this computer just now; the score may go later
    kRefused,  // 400: the service will never take this request
    kUnavailable,  // no connection, no reply, a cut reply, a server error, not a table
};

// reached: a connection was made; status: the HTTP status, 0 when no head arrived; complete: the
// body arrived whole.
EServiceReply ClassifyReply(bool reached, long status, bool complete, const std::string& body);

// The table's form: lines that alternate a name and its score, the first pair empty, or no text
// at all for a table without entries.
bool IsTableText(const std::string& body);

// Whether a score in the request may still reach the table by a later request.
inline bool WorthSendingLater(EServiceReply reply)
{
    return reply == EServiceReply::kLimited || reply == EServiceReply::kUnavailable;
}
