// The program starts without libcurl and the libraries it brings; the highscore client loads it
// for its first request, which then runs as ever. Its own program: no other test may have made a
// request in it before.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "CHighscoreClient.h"
#include "ClosedPort.h"

namespace {

bool CurlLoaded()
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr)
        dlclose(library);
    return library != nullptr;
}

TEST(CurlLibrary, IsLoadedByTheFirstRequest)
{
    ASSERT_FALSE(CurlLoaded()) << "the program was linked with libcurl";
    kit::CClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    CHighscoreClient client("http://127.0.0.1:" + std::to_string(closed.Port()));
    EXPECT_FALSE(CurlLoaded()) << "loaded before any request";

    ASSERT_TRUE(client.StartRequest("alice", 300, true));
    std::optional<CHighscoreClient::CAnswer> answer;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !answer && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answer = client.Poll();
    }
    EXPECT_TRUE(CurlLoaded());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, CHighscoreClient::kNotAvailable);
}

}  // namespace
