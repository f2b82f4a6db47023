#include "TablePage.h"

#include <cstdio>

namespace table_page {

namespace {

// Everything the page needs is here: the answer's policy forbids every other resource.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>VORNIK highscores</title>
<style>
html { background: #14161c; color: #e8e6e1; }
body { margin: 0; padding: 1.5rem 1rem; font: 1.05rem/1.5 system-ui, sans-serif; }
main { max-width: 32rem; margin: 0 auto; }
h1 { margin: 0 0 1rem; font-size: 2.4rem; letter-spacing: 0.3em; text-align: center; color: #f2c14e; }
table { width: 100%; border-collapse: collapse; border: 3px solid #3d7dd8; }
th, td { padding: 0.45rem 0.7rem; border-bottom: 1px solid #2c313c; }
th { text-align: left; font-weight: 600; color: #9aa3b2; }
td.rank, th.rank { width: 3rem; text-align: right; }
td.score, th.score { text-align: right; font-variant-numeric: tabular-nums; }
td.name { font-family: ui-monospace, monospace; overflow-wrap: anywhere; }
td.played, th.played { width: 5rem; text-align: center; }
tbody tr:nth-child(odd) { background: #1b1e26; }
p.empty { text-align: center; color: #9aa3b2; }
</style>
</head>
<body>
<main>
<h1>VORNIK</h1>
)";

constexpr const char* kTail = "</main>\n</body>\n</html>\n";

}  // namespace

// Works byte by byte, so the bytes of a multi-byte character pass unchanged. Both quote characters
// are replaced too, which makes the result fit for a quoted attribute as well as for the text of a
// cell.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Also escapes <, > and &, so the text stays inert wherever somebody pastes it into a page.
std::string EscapeJson(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte of 0x80 or more is negative; without the cast it would pass
        // the test below 0x20 and be printed as a long sign-extended number.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&' || u == 0x7f) {
            // Backslash, u, four hex digits and the final zero take 7 bytes. Here u is at most
            // 0x7f, so there are never more than four digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Html(const std::vector<CScoreStore::CEntry>& entries)
{
    std::string page = kHead;
    if (entries.empty()) {
        page += "<p class=\"empty\">No scores yet.</p>\n";
    } else {
        page +=
            "<table>\n<thead><tr><th class=\"rank\">#</th><th>Name</th><th "
            "class=\"score\">Score</th><th class=\"played\">Played</th></tr>"
            "</thead>\n<tbody>\n";
        int rank = 0;
        for (const CScoreStore::CEntry& entry : entries) {
            page +=
                "<tr><td class=\"rank\">" + std::to_string(++rank) + "</td><td class=\"name\">" +
                EscapeHtml(entry.name) + "</td><td class=\"score\">" + std::to_string(entry.score) +
                // Verified: the game's record played again to this score on the service.
                "</td><td class=\"played\">" +
                (entry.verified ? "<span title=\"verified from its record\">&#10003;</span>" : "") +
                "</td></tr>\n";
        }
        page += "</tbody>\n</table>\n";
    }
    return page + kTail;
}

std::string Json(const std::vector<CScoreStore::CEntry>& entries)
{
    std::string json = "{\"game\":\"VORNIK\",\"entries\":[";
    int rank = 0;
    for (const CScoreStore::CEntry& entry : entries) {
        json += rank == 0 ? "\n" : ",\n";
        json += "{\"rank\":" + std::to_string(++rank) + ",\"name\":\"" + EscapeJson(entry.name) +
                "\",\"score\":" + std::to_string(entry.score) +
                ",\"verified\":" + (entry.verified ? "true" : "false") + "}";
    }
    return json + "\n]}\n";
}

}  // namespace table_page
