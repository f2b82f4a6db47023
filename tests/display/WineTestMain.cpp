// The main of a test program that needs a display, under wine: the display is the one of wine's
// desktop, which the runner starts.
#include <gtest/gtest.h>

#include "TempConfigHome.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TempConfigHome);
    return RUN_ALL_TESTS();
}
