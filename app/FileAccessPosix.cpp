#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "FileAccess.h"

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

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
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
    while (result.text.size() <= limit) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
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
    if (result.text.size() > limit) {
        result.text.resize(limit);
        result.cut = true;
    }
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

    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = target + ".new-" + std::to_string(random() % 1000000);
        // 0666: the umask decides, as for any file the user's programs make.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        problem = "cannot make a file in " + Folder(target) + ": " + ErrorWords(errno);
        return false;
    }
    bool ok = !exists || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, text);
    ok = ok && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        problem = "cannot write " + target + ": " + ErrorWords(error);
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int dir = open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace FileAccess
