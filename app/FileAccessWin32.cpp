#include "FileAccess.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Os.h"

namespace fs = std::filesystem;

namespace FileAccess {

ReadResult ReadRegular(const std::string& path, size_t limit)
{
    ReadResult result;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        result.status = ReadResult::MISSING;
        return result;
    }
    if (error) {
        result.problem = error.message();
        return result;
    }
    if (status.type() == fs::file_type::directory) {
        result.status = ReadResult::NOT_REGULAR;
        result.problem = "is a folder";
        return result;
    }
    if (status.type() != fs::file_type::regular) {
        result.status = ReadResult::NOT_REGULAR;
        result.problem = "is not a regular file";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.problem = "cannot be opened";
        return result;
    }
    result.text.resize(limit);
    in.read(result.text.data(), static_cast<std::streamsize>(limit));
    result.text.resize(static_cast<size_t>(in.gcount()));
    result.status = ReadResult::READ;
    return result;
}

bool Replace(const std::string& path, const std::string& text, std::string& problem)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        problem = path + (status.type() == fs::file_type::directory ? " is a folder"
                                                                    : " is not a regular file");
        return false;
    }
    if (!MakeParentFolders(path)) {
        problem = "cannot make the folder of " + path;
        return false;
    }
    std::string what;
    if (ReplaceFileContents(path, text, what))
        return true;
    problem = "cannot write " + path + ": " + what;
    return false;
}

}  // namespace FileAccess
