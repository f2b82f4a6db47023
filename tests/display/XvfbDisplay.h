// A test environment that gives the process an X display of its own: a private Xvfb started for
// the test program and stopped after it, whatever DISPLAY says, so that no test moves the
// developer's pointer or meets a window manager's placement. VORNIK_TEST_DISPLAY=1 runs the tests
// on the display in DISPLAY instead, to watch them. XvfbServer starts one of a chosen screen size
// for tests that need it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TempConfigHome.h"
#include "XvfbServer.h"

class XvfbDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        hadDisplay = display != nullptr;
        previousDisplay = display ? display : "";
        const char* useOwn = std::getenv("VORNIK_TEST_DISPLAY");
        if (useOwn && std::string(useOwn) == "1" && display && *display)
            return;
        const std::string name = server.Start("1024x1024x24");
        ASSERT_FALSE(name.empty()) << "Xvfb did not start";
        setenv("DISPLAY", name.c_str(), 1);
        started = true;
    }

    void TearDown() override
    {
        if (!started)
            return;
        server.Stop();
        if (hadDisplay)
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        started = false;
    }

private:
    XvfbServer server;
    bool started = false;
    bool hadDisplay = false;
    std::string previousDisplay;
};

// The main of a test program that needs a display.
#define XVFB_TEST_MAIN()                                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        ::testing::AddGlobalTestEnvironment(new XvfbDisplay);                                      \
        ::testing::AddGlobalTestEnvironment(new TempConfigHome);                                   \
        return RUN_ALL_TESTS();                                                                    \
    }
