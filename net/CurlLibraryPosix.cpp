#include "CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// The library's name as its package installs it, for every libcurl of ABI 4.
constexpr const char* kFile = "libcurl.so.4";

template <class F>
bool Find(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const CCurlLibrary* Load()
{
    static CCurlLibrary functions;
    void* library = dlopen(kFile, RTLD_NOW | RTLD_LOCAL);
    CCurlLibrary& f = functions;
    if (library != nullptr && Find(library, "curl_global_init", f.globalInit) &&
        Find(library, "curl_easy_init", f.easyInit) &&
        Find(library, "curl_easy_setopt", f.easySetopt) &&
        Find(library, "curl_easy_getinfo", f.easyGetinfo) &&
        Find(library, "curl_easy_cleanup", f.easyCleanup) &&
        Find(library, "curl_multi_init", f.multiInit) &&
        Find(library, "curl_multi_add_handle", f.multiAddHandle) &&
        Find(library, "curl_multi_remove_handle", f.multiRemoveHandle) &&
        Find(library, "curl_multi_perform", f.multiPerform) &&
        Find(library, "curl_multi_poll", f.multiPoll) &&
        Find(library, "curl_multi_info_read", f.multiInfoRead) &&
        Find(library, "curl_multi_wakeup", f.multiWakeup) &&
        Find(library, "curl_multi_cleanup", f.multiCleanup) &&
        Find(library, "curl_slist_append", f.slistAppend) &&
        Find(library, "curl_slist_free_all", f.slistFreeAll))
        return &functions;
    const char* why = dlerror();
    std::fprintf(stderr, "vornik: no highscore service without %s: %s\n", kFile,
                 why != nullptr ? why : "a function is missing");
    return nullptr;
}

}  // namespace

const CCurlLibrary* LoadCurlLibrary()
{
    static const CCurlLibrary* const functions = Load();
    return functions;
}
