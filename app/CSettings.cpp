#include "CSettings.h"

#include "PlayerName.h"

#include <cstdlib>
#include <sstream>

#include "Os.h"

namespace {

constexpr size_t kKeyShown = 32;  // a longer unknown key is cut in its message

// Digits only, so a sign or a space fails, and at most four of them, which keeps v below 10000 and
// rules out overflow: "0075" gives 75. On failure out is untouched; the range is up to the caller.
bool ParseInt(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 4)
        return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

void CSettings::StepVolume(int steps)
{
    Step(volume, steps);
}

void CSettings::Step(int& percent, int steps)
{
    percent += steps * kVolumeStep;
    if (percent < 0)
        percent = 0;
    if (percent > kVolumeMax)
        percent = kVolumeMax;
}

bool CSettings::ValidName(const std::string& name)
{
    return IsValidPlayerName(name);
}

namespace {

std::string EscapedKeeping(const std::string& s, bool separator)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 32 && byte < 127 && byte != '\\') || (separator && c == kPathSeparator)) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

}  // namespace

std::string CSettings::Escaped(const std::string& s)
{
    return EscapedKeeping(s, false);
}

std::string CSettings::EscapedPath(const std::string& s)
{
    return EscapedKeeping(s, true);
}

std::string CSettings::DefaultPath()
{
    const std::string folder = UserConfigFolder();
    if (folder.empty())
        return {};
    return folder + kPathSeparator + "vornik" + kPathSeparator + "settings";
}

std::string CSettings::Format() const
{
    std::ostringstream out;
    out << "name=" << name << "\n";
    out << "volume=" << volume << "\n";
    out << "mute=" << (mute ? 1 : 0) << "\n";
    // The later keys only when they differ from their defaults: a file that needs none of them
    // stays one that an older game reads without a complaint.
    if (music != kVolumeMax)
        out << "music=" << music << "\n";
    if (effects != kVolumeMax)
        out << "effects=" << effects << "\n";
    if (colourBlind)
        out << "board=colourblind\n";
    return out.str();
}

CSettings CSettings::Parse(const std::string& text, std::string& problem)
{
    CSettings s;
    problem.clear();
    auto complain = [&](const std::string& what) {
        if (problem.empty())
            problem = what;
    };
    if (text.empty()) {
        complain("the file is empty");
        return s;
    }
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            complain("line " + std::to_string(lineNo) + " is not key=value");
            continue;
        }
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        int n = 0;
        if (key == "name") {
            if (value.empty() || ValidName(value))
                s.name = value;
            else
                complain("the name on line " + std::to_string(lineNo) +
                         " is not 1 to 8 printable characters");
        } else if (key == "volume") {
            if (ParseInt(value, n) && n <= kVolumeMax)
                s.volume = n;
            else
                complain("the volume on line " + std::to_string(lineNo) + " is not 0 to 100");
        } else if (key == "mute") {
            if (value == "0" || value == "1")
                s.mute = value == "1";
            else
                complain("mute on line " + std::to_string(lineNo) + " is not 0 or 1");
        } else if (key == "music" || key == "effects") {
            if (ParseInt(value, n) && n <= kVolumeMax)
                (key == "music" ? s.music : s.effects) = n;
            else
                complain("the " + key + " volume on line " + std::to_string(lineNo) +
                         " is not 0 to 100");
        } else if (key == "board") {
            if (value == "standard" || value == "colourblind")
                s.colourBlind = value == "colourblind";
            else
                complain("the board on line " + std::to_string(lineNo) +
                         " is not standard or colourblind");
        } else {
            std::string shown = Escaped(key.substr(0, kKeyShown));
            if (key.size() > kKeyShown)
                shown += "...";
            complain("line " + std::to_string(lineNo) + " has the unknown key \"" + shown + "\"");
        }
    }
    return s;
}
