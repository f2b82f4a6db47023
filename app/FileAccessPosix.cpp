#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileAccess.h"
#include "Os.h"

namespace FileAccess {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's symbolic links

std::string ErrorWords(int error)
{
    std::string words = std::strerror(error);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' &&
        (words.size() < 2 || words[1] < 'A' || words[1] > 'Z'))
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
}

std::string KindWords(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder";
    if (S_ISFIFO(mode))
        return "is a FIFO (a named pipe)";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    return "is not a regular file";
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links at path ends in (which need not exist yet).
bool FollowLinks(std::string& path, std::string& problem)
{
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true;
            problem = "cannot reach " + path + ": " + ErrorWords(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            problem = "cannot reach " + path + ": " + ErrorWords(errno);
            return false;
        }
        link.resize(static_cast<size_t>(n));
        path = link.starts_with('/') ? link : Folder(path) + "/" + link;
    }
    problem = "cannot reach " + path + ": " + ErrorWords(ELOOP);
    return false;
}

bool MakeFolders(const std::string& path, std::string& problem)
{
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        const std::string dir = path.substr(0, i);
        // Private, as the desktop's base-directory rules ask of the folders they name.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = "cannot make the folder " + dir + ": " + ErrorWords(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

ReadResult ReadRegular(const std::string& path, size_t limit)
{
    ReadResult result;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        result.status = errno == ENOENT ? ReadResult::MISSING : ReadResult::FAILED;
        result.problem = ErrorWords(errno);
        return result;
    }
    // Checked before opening, so that a device is never opened; and again on what was opened,
    // in case the name changed in between. A FIFO opened without blocking never waits.
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadResult::NOT_REGULAR;
        result.problem = KindWords(st.st_mode);
        return result;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.status = errno == ENOENT ? ReadResult::MISSING : ReadResult::FAILED;
        result.problem = ErrorWords(errno);
        return result;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = ReadResult::NOT_REGULAR;
        result.problem = KindWords(st.st_mode);
        close(fd);
        return result;
    }
    char buffer[4096];
    while (result.text.size() < limit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - result.text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = ReadResult::FAILED;
            result.problem = ErrorWords(errno);
            close(fd);
            return result;
        }
        if (n == 0)
            break;
        result.text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    result.status = ReadResult::READ;
    return result;
}

bool Replace(const std::string& path, const std::string& text, std::string& problem)
{
    std::string target = path;
    if (!FollowLinks(target, problem))
        return false;
    if (!MakeFolders(target, problem))
        return false;
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        problem = target + " " + KindWords(old.st_mode);
        return false;
    }

    CFileReplacement file(target);
    if (!file.Open()) {
        problem = "cannot make a file in " + Folder(target) + ": " + ErrorWords(errno);
        return false;
    }
    if ((exists && fchmod(file.Descriptor(), old.st_mode & 07777) != 0) || !file.Write(text) ||
        !file.Commit()) {
        problem = "cannot write " + target + ": " + ErrorWords(errno);
        return false;
    }
    return true;
}

}  // namespace FileAccess
