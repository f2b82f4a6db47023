#include "CUnsentScores.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "Os.h"
#include "PlayerName.h"

namespace {

bool ParseScore(const std::string& text, int& score)
{
    if (text.empty() || text.size() > 10 || text[0] == '0')
        return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX)
        return false;
    score = static_cast<int>(value);
    return true;
}

// Only a regular file is read, so a FIFO or a device at the path never holds up the game.
std::string ReadAtMost(const std::string& path, std::size_t limit)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    std::ifstream file(path, std::ios::binary);
    std::string text(limit, '\0');
    file.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string& problem)
{
    std::string what;
    if (MakeParentFolders(path) && ReplaceFileContents(path, text, what))
        return true;
    problem = "cannot write " + path + (what.empty() ? "" : " (" + what + ")");
    return false;
}

}  // namespace

CUnsentScores::CUnsentScores(std::string path, Writer writer)
    : path(std::move(path)), writer(writer ? std::move(writer) : Writer(ReplaceFile))
{
    Load();
}

void CUnsentScores::Load()
{
    entries = path.empty() ? std::deque<CEntry>() : Parse(ReadAtMost(path, kReadMax));
}

bool CUnsentScores::ValidEntry(const CEntry& entry)
{
    return entry.score > 0 && IsValidPlayerName(entry.name);
}

std::string CUnsentScores::Format(const std::deque<CEntry>& entries)
{
    std::string text;
    for (const CEntry& entry : entries)
        text += std::to_string(entry.score) + " " + entry.name + "\n";
    return text;
}

std::deque<CUnsentScores::CEntry> CUnsentScores::Parse(const std::string& text)
{
    std::deque<CEntry> entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        CEntry entry;
        entry.name = line.substr(space + 1);
        if (ParseScore(line.substr(0, space), entry.score) && ValidEntry(entry))
            entries.push_back(entry);
    }
    Bound(entries);
    return entries;
}

void CUnsentScores::Bound(std::deque<CEntry>& entries)
{
    while (entries.size() > kMaxEntries) {
        // The lowest score goes; of equal ones the newest, which came last.
        auto lowest =
            std::min_element(entries.rbegin(), entries.rend(),
                             [](const CEntry& a, const CEntry& b) { return a.score < b.score; });
        entries.erase(std::next(lowest).base());
    }
}

bool CUnsentScores::Add(const std::string& name, int score)
{
    const CEntry entry{name, score};
    if (!ValidEntry(entry)) {
        problem = "not a score the service takes";
        return false;
    }
    entries.push_back(entry);
    Bound(entries);
    return Save();
}

std::optional<CUnsentScores::CEntry> CUnsentScores::TakeOldest()
{
    if (entries.empty())
        return std::nullopt;
    CEntry oldest = entries.front();
    entries.pop_front();
    Save();
    return oldest;
}

bool CUnsentScores::PutBack(const CEntry& entry)
{
    if (!ValidEntry(entry))
        return false;
    entries.push_front(entry);
    Bound(entries);
    return Save();
}

bool CUnsentScores::Save()
{
    if (path.empty())
        return true;
    problem.clear();
    return writer(path, Format(entries), problem);
}
