// The tests' own X display.
#include <cstdlib>
#include <string>

#include "XvfbDisplay.h"

namespace {

TEST(TestDisplay, PrivateServerEvenWhenDisplayIsSetUnlessAskedOtherwise)
{
    // DISPLAY already names a display here (the program's own Xvfb); a second environment
    // must start a server of its own all the same, and hand DISPLAY back when it stops.
    const std::string outer = std::getenv("DISPLAY");
    unsetenv("VORNIK_TEST_DISPLAY");
    {
        XvfbDisplay own;
        own.SetUp();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NE(std::getenv("DISPLAY"), outer);
        own.TearDown();
        EXPECT_EQ(std::getenv("DISPLAY"), outer);
    }
    setenv("VORNIK_TEST_DISPLAY", "1", 1);
    {
        XvfbDisplay shared;
        shared.SetUp();
        EXPECT_EQ(std::getenv("DISPLAY"), outer);
        shared.TearDown();
        EXPECT_EQ(std::getenv("DISPLAY"), outer);
    }
    unsetenv("VORNIK_TEST_DISPLAY");
}

}  // namespace
