#include <gtest/gtest.h>
#include "CMidiIn.h"
TEST(MidiIn, Placeholder) {}
