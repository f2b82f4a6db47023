// The stage tests under wine: the display is the private one that their runner starts.
#include <gtest/gtest.h>

#include "TempConfigHome.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TempConfigHome);
    return RUN_ALL_TESTS();
}
