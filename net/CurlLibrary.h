// The functions of libcurl that the highscore client calls. On Linux the library is loaded when
// the client first needs it, not with the program: with the libraries it brings (TLS, Kerberos,
// LDAP, SSH and more) it would take a good part of the game's start, for a table shown at the
// end of a game. Windows links it in. One source per platform (CurlLibraryPosix.cpp,
// CurlLibraryWin32.cpp).
#pragma once

#include <curl/curl.h>

struct CCurlLibrary {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easyGetinfo)(CURL* curl, CURLINFO info, ...);
    void (*easyCleanup)(CURL* curl);
    CURLM* (*multiInit)();
    CURLMcode (*multiAddHandle)(CURLM* multi, CURL* curl);
    CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* curl);
    CURLMcode (*multiPerform)(CURLM* multi, int* running);
    CURLMcode (*multiPoll)(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs,
                           int* ready);
    CURLMsg* (*multiInfoRead)(CURLM* multi, int* left);
    CURLMcode (*multiWakeup)(CURLM* multi);
    CURLMcode (*multiCleanup)(CURLM* multi);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
};

// The library, loaded on the first call from any thread and kept to the end; null, said once on
// stderr, when it cannot be loaded.
const CCurlLibrary* LoadCurlLibrary();
