// A machine without libcurl: the game plays all the same, its table says "not available" and
// stderr says why, once. The program's own dlopen finds no libcurl.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "CHighscoreClient.h"
#include "ClosedPort.h"

extern "C" void* dlopen(const char* file, int flags)
{
    if (file != nullptr && std::strstr(file, "libcurl") != nullptr)
        return nullptr;
    static const auto next =
        reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, flags);
}

namespace {

TEST(CurlLibrary, WithoutItEveryTableIsNotAvailable)
{
    kit::CClosedPort closed;
    CHighscoreClient client("http://127.0.0.1:" + std::to_string(closed.Port()));
    testing::internal::CaptureStderr();
    for (int request = 0; request < 2; ++request) {
        ASSERT_TRUE(client.StartRequest("alice", 300, true, {1, 2, 3}));
        std::optional<CHighscoreClient::CAnswer> answer;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !answer && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            answer = client.Poll();
        }
        ASSERT_TRUE(answer) << request;
        EXPECT_EQ(answer->text, CHighscoreClient::kNotAvailable) << request;
        EXPECT_EQ(answer->reply, EServiceReply::kUnavailable) << request;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "vornik: no highscore service without libcurl.so.4";
    EXPECT_EQ(said.find(line), 0u) << said;
    EXPECT_EQ(said.find(line, 1), std::string::npos) << said;
}

}  // namespace
