#include <gtest/gtest.h>
TEST(MidiRender, Placeholder) {}
