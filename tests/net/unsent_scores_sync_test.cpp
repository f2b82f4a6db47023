// The kept scores reach the disk before they take the old file's place: a crash just after the
// rename must find the new entries, not an empty file. The test program itself stands in for
// fsync and rename, notes what each was asked, and passes the call on.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CUnsentScores.h"

namespace {

struct CCall {
    std::string what;  // "sync" or "rename"
    std::string path;  // what was synced, or renamed to
    std::string from;  // what was renamed
    long long size = -1;  // of the synced file
};
std::vector<CCall> calls;

std::string PathOf(int fd)
{
    std::string link(4096, '\0');
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link.data(), link.size());
    link.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return link;
}

}  // namespace

extern "C" int fsync(int fd)
{
    struct stat st;
    calls.push_back({"sync", PathOf(fd), "", fstat(fd, &st) == 0 ? st.st_size : -1});
    static auto* real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) __THROW
{
    calls.push_back({"rename", to, from});
    static auto* real =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace {

namespace fs = std::filesystem;

TEST(UnsentScoresOnDisk, EachChangeIsSyncedWholeBeforeItsRenameAndTheFolderAfter)
{
    const fs::path folder = fs::canonical(fs::temp_directory_path()) /
                            ("vornik_unsent_sync_" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::string path = (folder / "vornik" / "unsent-scores").string();
    CUnsentScores store(path);

    struct Case {
        const char* change;
        bool (*apply)(CUnsentScores&);
    };
    const Case cases[] = {
        {"add", [](CUnsentScores& s) { return s.Add("anna", 496); }},
        {"add a second", [](CUnsentScores& s) { return s.Add("bo", 12); }},
        {"take the oldest", [](CUnsentScores& s) { return s.TakeOldest().has_value(); }},
        {"put it back",
         [](CUnsentScores& s) {
             return s.PutBack({"anna", 496});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        calls.clear();
        ASSERT_TRUE(c.apply(store)) << store.Problem();
        const std::string text = CUnsentScores::Format(store.Entries());

        size_t renamed = calls.size();
        for (size_t k = 0; k < calls.size(); ++k)
            if (calls[k].what == "rename" && calls[k].path == path)
                renamed = k;
        ASSERT_LT(renamed, calls.size()) << "the file was not renamed into place";
        const std::string from = fs::absolute(calls[renamed].from).string();
        bool synced = false;
        for (size_t k = 0; k < renamed; ++k)
            synced = synced || (calls[k].what == "sync" && calls[k].path == from &&
                                calls[k].size == static_cast<long long>(text.size()));
        EXPECT_TRUE(synced) << "the new file was not on the disk, whole, before its rename";
        bool folderSynced = false;
        for (size_t k = renamed + 1; k < calls.size(); ++k)
            folderSynced = folderSynced || (calls[k].what == "sync" &&
                                            calls[k].path == (folder / "vornik").string());
        EXPECT_TRUE(folderSynced) << "the rename was not made durable with its folder";
    }
    fs::remove_all(folder);
}

}  // namespace
