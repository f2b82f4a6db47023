#include "CurlLibrary.h"

const CCurlLibrary* LoadCurlLibrary()
{
    static const CCurlLibrary functions = {
        .globalInit = curl_global_init,
        .easyInit = curl_easy_init,
        .easySetopt = curl_easy_setopt,
        .easyGetinfo = curl_easy_getinfo,
        .easyCleanup = curl_easy_cleanup,
        .multiInit = curl_multi_init,
        .multiAddHandle = curl_multi_add_handle,
        .multiRemoveHandle = curl_multi_remove_handle,
        .multiPerform = curl_multi_perform,
        .multiPoll = curl_multi_poll,
        .multiInfoRead = curl_multi_info_read,
        .multiWakeup = curl_multi_wakeup,
        .multiCleanup = curl_multi_cleanup,
        .slistAppend = curl_slist_append,
        .slistFreeAll = curl_slist_free_all,
    };
    return &functions;
}
