#include "ServiceReply.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

bool AllDigits(const std::string& line)
{
    return !line.empty() && line.size() <= 10 &&
           std::all_of(line.begin(), line.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool Printable(const std::string& line)
{
    return line.size() <= 64 && std::all_of(line.begin(), line.end(),
                                            [](unsigned char c) { return c >= 32 && c < 127; });
}

}  // namespace

bool IsTableText(const std::string& body)
{
    if (body.empty())
        return true;
    std::size_t start = 0;
    for (std::size_t k = 0;; ++k) {
        const std::size_t end = body.find('\n', start);
        const std::string line = body.substr(start, end == std::string::npos ? end : end - start);
        const bool scoreLine = k % 2 == 1;
        if (k < 2 ? !line.empty()
                  : !(scoreLine ? AllDigits(line) : Printable(line) && !line.empty()))
            return false;
        if (end == std::string::npos)
            return scoreLine;
        start = end + 1;
    }
}

EServiceReply ClassifyReply(bool reached, long status, bool complete, const std::string& body)
{
    if (!reached || !complete)
        return EServiceReply::kUnavailable;
    if (status == 429)
        return EServiceReply::kLimited;
    // A bad name or check value: sent again, it would be refused again.
    if (status == 400)
        return EServiceReply::kRefused;
    if (status == 200 && IsTableText(body))
        return EServiceReply::kTable;
    return EServiceReply::kUnavailable;
}
