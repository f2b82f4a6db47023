// The file operations the settings need that standard C++ has no form for: reading a file only
// when it is a regular one, without ever waiting on a FIFO or a device, and replacing a file
// atomically and durably. One implementation per platform.
#pragma once

#include <cstddef>
#include <string>

namespace FileAccess {

struct ReadResult {
    enum Status {
        READ,  // text holds the file, or its first limit bytes when it is longer
        MISSING,  // nothing at the path
        NOT_REGULAR,  // a folder, a FIFO, a device or a socket: problem says which
        FAILED,  // it exists but cannot be read: problem says why
    };
    Status status = FAILED;
    std::string text;
    std::string problem;  // in words, e.g. "is a folder" or "permission denied"
};

ReadResult ReadRegular(const std::string& path, size_t limit);

// Replaces the file at path by one holding text: written beside it, flushed to the disk and
// renamed over it, so a crash leaves the old file or the new one. A symbolic link at path is
// followed and its target replaced; missing folders are made private to the user; an existing
// file keeps its permissions, a new one gets those the user's umask gives. Anything at the
// target that is not a regular file is left alone. False, with problem in words, on failure.
bool Replace(const std::string& path, const std::string& text, std::string& problem);

}  // namespace FileAccess
