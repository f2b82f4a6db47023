// The platform-free half of replacing a file: naming the new file, writing it whole and
// removing what was not committed.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Os.h"

bool CFileReplacement::Open()
{
    Abandon();
    temporary = path + ".partial-XXXXXX";
    fd = OpenNewTemporaryFile(temporary);
    if (fd < 0)
        temporary.clear();
    return fd >= 0;
}

bool CFileReplacement::Write(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // Windows counts in unsigned ints.
        const size_t chunk = std::min<size_t>(text.size() - done, 1 << 30);
        const auto n = write(fd, text.data() + done, static_cast<unsigned>(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CFileReplacement::Commit()
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    const int file = fd;
    fd = -1;
    if (CommitTemporaryFile(file, temporary, path)) {
        temporary.clear();
        return true;
    }
    Abandon();
    return false;
}

void CFileReplacement::Abandon()
{
    // Called on a failure's way out: what the failure set stays.
    const int error = errno;
    if (fd >= 0)
        close(fd);
    fd = -1;
    if (!temporary.empty())
        std::remove(temporary.c_str());
    temporary.clear();
    errno = error;
}

bool ReplaceFileContents(const std::string& path, const std::string& text, std::string& what)
{
    CFileReplacement file(path);
    if (!file.Open()) {
        what = "cannot create a temporary file";
        return false;
    }
    if (!file.Write(text)) {
        what = "writing failed";
        return false;
    }
    if (!file.Commit()) {
        what = "writing failed";
        return false;
    }
    return true;
}
