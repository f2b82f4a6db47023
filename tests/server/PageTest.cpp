#include "CHighscoreClient.h"
#include "CheckValue.h"
#include "ScoredFolder.h"
#include "TablePage.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kPath = "/cgi-bin/vornik_score2.pl";

// The check value is taken over the length of the raw name, before encoding: 'x' with its quotes
// counts as 3, however many characters its escapes take in the query.
std::string Target(const std::string& name, int score)
{
    return kPath + "?name=" + CHighscoreClient::PercentEncode(name) +
           "&score=" + std::to_string(score) +
           "&cs=" + std::to_string(CheckValue(score, static_cast<int>(name.size())));
}

// The names that break a page built by pasting text into markup, best first.
const std::vector<CScoreStore::CEntry> kAwkward = {
    {"<script>", 900}, {"</td><b>", 800}, {"a&amp;b", 700},
    {"\"q\"", 600},    {"'x'", 500},      {"WWWWWWWW", 400},
};

// A small strict JSON reader, enough for the table view: objects, arrays, strings, integers,
// booleans.
struct CJson {
    enum Kind {
        kNull,
        kNumber,
        kBool,
        kString,
        kArray,
        kObject
    } kind = kNull;
    // The members that do not belong to the kind keep their defaults, so a string found where a
    // number is expected reads as 0 and shows up as a mismatch in the comparison.
    long long number = 0;
    std::string text;
    std::vector<CJson> items;
    // Keys are unique: the reader refuses an object that repeats one, so no value can silently
    // replace another.
    std::map<std::string, CJson> fields;
};

class CJsonReader {
public:
    explicit CJsonReader(std::string_view text) : text(text) {}

    std::optional<CJson> Document()
    {
        std::optional<CJson> value = Value();
        Space();
        // The value must be followed by nothing but white space. A valid object with a stray
        // character after it is refused here, since the cursor then stops short of the end.
        if (!value || at != text.size())
            return std::nullopt;
        return value;
    }

private:
    void Space()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    bool Take(char c)
    {
        Space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    std::optional<std::string> String()
    {
        if (!Take('"'))
            return std::nullopt;
        std::string out;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c == '\\') {
                if (at >= text.size())
                    return std::nullopt;
                const char e = text[at++];
                if (e == 'u') {
                    if (at + 4 > text.size())
                        return std::nullopt;
                    const unsigned long code =
                        std::stoul(std::string(text.substr(at, 4)), nullptr, 16);
                    if (code > 0x7f)  // the names are ASCII
                        return std::nullopt;
                    c = static_cast<char>(code);
                    at += 4;
                } else if (e == '"' || e == '\\' || e == '/') {
                    c = e;
                } else if (e == 'n') {
                    c = '\n';
                } else {
                    return std::nullopt;
                }
            }
            out += c;
        }
        if (at >= text.size())
            return std::nullopt;
        ++at;
        return out;
    }
    std::optional<CJson> Value()
    {
        Space();
        if (at >= text.size())
            return std::nullopt;
        CJson value;
        const char c = text[at];
        if (c == '"') {
            std::optional<std::string> s = String();
            if (!s)
                return std::nullopt;
            value.kind = CJson::kString;
            value.text = *s;
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = at++;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            value.kind = CJson::kNumber;
            value.number = std::stoll(std::string(text.substr(start, at - start)));
        } else if (text.substr(at, 4) == "true" || text.substr(at, 5) == "false") {
            value.kind = CJson::kBool;
            value.number = text[at] == 't';
            at += value.number ? 4 : 5;
        } else if (Take('[')) {
            value.kind = CJson::kArray;
            if (!Take(']')) {
                do {
                    std::optional<CJson> item = Value();
                    if (!item)
                        return std::nullopt;
                    value.items.push_back(*item);
                } while (Take(','));
                if (!Take(']'))
                    return std::nullopt;
            }
        } else if (Take('{')) {
            value.kind = CJson::kObject;
            if (!Take('}')) {
                do {
                    Space();
                    std::optional<std::string> key = String();
                    if (!key || !Take(':'))
                        return std::nullopt;
                    std::optional<CJson> item = Value();
                    if (!item || !value.fields.emplace(*key, *item).second)
                        return std::nullopt;
                } while (Take(','));
                if (!Take('}'))
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        return value;
    }

    // A view, not a copy: the parsed text has to outlive the reader. The CJson result owns its
    // strings and stays valid after both are gone.
    std::string_view text;
    std::size_t at = 0;
};

TEST(TablePage, EscapesEveryMarkupCharacter)
{
    const struct {
        std::string text, html, json;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"<script>", "&lt;script&gt;", "\\u003cscript\\u003e"},
        {"</td><b>", "&lt;/td&gt;&lt;b&gt;", "\\u003c/td\\u003e\\u003cb\\u003e"},
        {"a&amp;b", "a&amp;amp;b", "a\\u0026amp;b"},
        {"\"q\"", "&quot;q&quot;", "\\\"q\\\""},
        {"'x'", "&#39;x&#39;", "'x'"},
        {"\\\n\x01", "\\\n\x01", "\\\\\\u000a\\u0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table_page::EscapeHtml(c.text), c.html) << c.text;
        EXPECT_EQ(table_page::EscapeJson(c.text), c.json) << c.text;
    }
    const std::string page = table_page::Html(kAwkward);
    // Searched without the closing bracket, so a script element with attributes would be found
    // too. The page's own markup must therefore do without script and b elements, or these checks
    // fail.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos) << "nothing may come from elsewhere";
    EXPECT_NE(page.find("<h1>VORNIK</h1>"), std::string::npos);
    EXPECT_NE(table_page::Html({}).find("No scores yet."), std::string::npos);
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scored.StartInFolder()); }  // six submissions a minute
    void Submit(const std::vector<CScoreStore::CEntry>& entries)
    {
        for (const auto& entry : entries)
            ASSERT_EQ(kit::Get(scored.Port(), Target(entry.name, entry.score)).status, 200)
                << entry.name;
    }

    kit::CScoredInFolder scored;
};

std::vector<CScoreStore::CEntry> EntriesOf(const CJson& json)
{
    std::vector<CScoreStore::CEntry> entries;
    const auto list = json.fields.find("entries");
    if (list == json.fields.end())
        return entries;
    int rank = 0;
    for (const CJson& item : list->second.items) {
        EXPECT_EQ(item.fields.at("rank").number, ++rank);
        const CJson& verified = item.fields.at("verified");
        EXPECT_EQ(verified.kind, CJson::kBool);
        entries.push_back({item.fields.at("name").text,
                           static_cast<int>(item.fields.at("score").number), verified.number != 0});
    }
    return entries;
}

TEST_F(PageTest, PageAndJsonAreStrictReadsOfTheSameTable)
{
    // Reads cost no allowance: after many of them all six submissions are still taken.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(kit::Get(scored.Port(), "/").status, 200);
        ASSERT_EQ(kit::Get(scored.Port(), "/table.json").status, 200);
    }
    // Six entries, exactly the allowance of one minute. Had any of the forty reads above been
    // counted as a submission, one of these would get 429 instead of 200.
    Submit(kAwkward);

    const kit::CReply page = kit::Get(scored.Port(), "/");
    EXPECT_EQ(page.status, 200);
    // Each header is matched together with its line end, so a value with something appended does
    // not pass.
    for (const char* header :
         {"Content-Type: text/html; charset=utf-8\r\n", "Cache-Control: no-cache\r\n",
          "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n",
          "X-Content-Type-Options: nosniff\r\n"})
        EXPECT_NE(page.head.find(header), std::string::npos) << header << page.head;
    // Ties the served page to the function byte for byte, so what the direct test proves about
    // table_page::Html holds for the service as well.
    EXPECT_EQ(page.body, table_page::Html(kAwkward));

    const kit::CReply json = kit::Get(scored.Port(), "/table.json");
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.head.find("Content-Type: application/json; charset=utf-8\r\n"),
              std::string::npos);
    EXPECT_NE(json.head.find("Cache-Control: no-cache\r\n"), std::string::npos);
    const std::optional<CJson> parsed = CJsonReader(json.body).Document();
    ASSERT_TRUE(parsed) << json.body;
    EXPECT_EQ(parsed->fields.at("game").text, "VORNIK");
    EXPECT_EQ(EntriesOf(*parsed), kAwkward) << json.body;

    // The limit is reached now, and reads are still answered; a submission in their query is not stored.
    EXPECT_EQ(kit::Get(scored.Port(), Target("over", 5)).status, 429);
    // Cutting off the path leaves "?name=sneak&score=10&cs=...", a query that would be a valid
    // submission under kPath.
    const std::string sneaky = Target("sneak", 10).substr(kPath.size());
    EXPECT_EQ(kit::Get(scored.Port(), "/" + sneaky).status, 200);
    EXPECT_EQ(kit::Get(scored.Port(), "/table.json" + sneaky).status, 200);
    // Still six rows: neither the refused submission nor the two queries sent to the read paths
    // left anything behind.
    EXPECT_EQ(kit::StoredRows(scored.Database()).size(), kAwkward.size());
    // The dot in /table.json stands for itself; a path matched as a pattern would let this one
    // through.
    EXPECT_EQ(kit::Get(scored.Port(), "/tableXjson").status, 404);
    EXPECT_EQ(kit::Get(scored.Port(), "/index.html").status, 404);
}

TEST_F(PageTest, AFailedReadIsA503ForPeopleAndProgramsToo)
{
    Submit({{"alice", 10}});
    // Renaming keeps the database file usable while statements that name the scores table fail.
    ASSERT_TRUE(kit::ExecSql(scored.Database(), "ALTER TABLE scores RENAME TO hidden"));
    ASSERT_EQ(kit::Get(scored.Port(), Target("bob", 20)).status, 500);  // drops the cached table
    for (const char* target : {"/", "/table.json"}) {
        const kit::CReply reply = kit::Get(scored.Port(), target);
        EXPECT_EQ(reply.status, 503) << target;
        EXPECT_FALSE(reply.body.empty()) << target;
    }
}

// --- in a real browser -----------------------------------------------------------------------

std::string FindChromium()
{
    // Goes through the whole PATH for the first name before it tries the second. An empty result
    // makes the browser test skip itself.
    for (const char* name : {"chromium", "chromium-browser"}) {
        const char* path = std::getenv("PATH");
        std::string paths = path != nullptr ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= paths.size();) {
            // Without a further colon, find returns npos and min turns that into the end of the
            // string. start then becomes size + 1, which ends the loop after the last directory.
            const std::size_t end = std::min(paths.find(':', start), paths.size());
            const std::string candidate = paths.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
    }
    return {};
}

// Runs headless Chromium on url with the extra arguments, in a profile of its own; its standard
// output goes to outFile. False when it fails or does not end within a minute.
bool RunChromium(const std::string& chromium, const std::string& profile,
                 std::vector<std::string> extra, const std::string& url, const std::string& outFile)
{
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + profile};
    if (kit::IsSuperuser())
        args.push_back("--no-sandbox");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    kit::CProcess browser;
    if (!browser.Start(args, {"", outFile, outFile + ".err"}))
        return false;
    if (!browser.Wait(60s))
        browser.Kill();
    return browser.Status() == 0;
}

// The text of every <td class="name"> cell of the rendered DOM, markup still escaped as the
// DOM serialiser writes text.
std::vector<std::string> NameCells(const std::string& dom)
{
    std::vector<std::string> cells;
    const std::string open = "<td class=\"name\">";
    for (std::size_t at = 0; (at = dom.find(open, at)) != std::string::npos;) {
        at += open.size();
        const std::size_t end = dom.find("</td>", at);
        cells.push_back(dom.substr(at, end - at));
        // If a cell is not closed, end is npos: the rest of the text becomes the last cell, and
        // the next search finds nothing.
        at = end;
    }
    return cells;
}

struct CBox {
    // Start values that any pixel improves: the first hit sets all four sides. right stays -1 when
    // the colour is not found at all.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int rightEdgeRows = 0;  // rows in which the right border itself is drawn
};

// Where the table's border colour (#3d7dd8) is in an RGBA picture.
CBox BorderBox(const std::vector<unsigned char>& rgba, unsigned width, unsigned height)
{
    // Four bytes a pixel, row after row; alpha is not looked at. The match is exact, so blended
    // edge pixels of another shade do not count.
    auto isBorder = [&](unsigned x, unsigned y) {
        const unsigned char* p = &rgba[4 * (y * width + x)];
        return p[0] == 0x3d && p[1] == 0x7d && p[2] == 0xd8;
    };
    CBox box;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (!isBorder(x, y))
                continue;
            box.left = std::min(box.left, static_cast<int>(x));
            box.right = std::max(box.right, static_cast<int>(x));
            box.top = std::min(box.top, static_cast<int>(y));
            box.bottom = std::max(box.bottom, static_cast<int>(y));
        }
    }
    // Needs the final right edge, hence a second pass. With no border found, right is -1 and the
    // loop does not run, which also keeps the index in range.
    for (int y = box.top; box.right >= 0 && y <= box.bottom; ++y)
        box.rightEdgeRows += isBorder(static_cast<unsigned>(box.right), static_cast<unsigned>(y));
    return box;
}

TEST_F(PageTest, ABrowserShowsTheNamesAsTextAndTheWholeTable)
{
    const std::string chromium = FindChromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed";
    Submit(kAwkward);
    const std::string url = "http://127.0.0.1:" + std::to_string(scored.Port()) + "/";

    const std::string& dir = scored.Folder();
    const std::string domFile = dir + "/dom.html";
    ASSERT_TRUE(RunChromium(chromium, dir + "/profile-dom", {"--dump-dom"}, url, domFile))
        << kit::ReadFile(domFile + ".err");
    const std::string dom = kit::ReadFile(domFile);
    // Each name is one text node in its cell; none became an element, so nothing ran.
    const std::vector<std::string> expected = {
        "&lt;script&gt;", "&lt;/td&gt;&lt;b&gt;", "a&amp;amp;b", "\"q\"", "'x'", "WWWWWWWW"};
    EXPECT_EQ(NameCells(dom), expected) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("<h1>VORNIK</h1>"), std::string::npos) << dom;

    for (const auto& [width, height] : {std::pair{390, 844}, std::pair{1280, 800}}) {
        const std::string size = std::to_string(width) + "," + std::to_string(height);
        const std::string shot = dir + "/shot-" + std::to_string(width) + ".png";
        ASSERT_TRUE(RunChromium(chromium, dir + "/profile-" + std::to_string(width),
                                {"--window-size=" + size, "--screenshot=" + shot}, url,
                                shot + ".out"))
            << kit::ReadFile(shot + ".out.err");
        std::vector<unsigned char> rgba;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng::decode(rgba, w, h, shot), 0u) << shot;
        ASSERT_EQ(w, static_cast<unsigned>(width));
        ASSERT_EQ(h, static_cast<unsigned>(height));
        // The table's frame lies inside the picture on every side, and its right edge is drawn
        // from top to bottom: nothing of the table is beyond the right edge of the view.
        const CBox box = BorderBox(rgba, w, h);
        EXPECT_GT(box.left, 0) << size;
        EXPECT_LT(box.right, width - 1) << size;
        EXPECT_LT(box.bottom, height - 1) << size;
        EXPECT_GE(box.rightEdgeRows, box.bottom - box.top + 1) << size;
        // Seven rows of text at least: the heading row and the six entries.
        EXPECT_GT(box.bottom - box.top, 7 * 20) << size;
    }
}

}  // namespace
