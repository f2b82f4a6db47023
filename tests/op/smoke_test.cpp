/*
 * Loads a one-operator COpNop patch into the global graph and expects false from Load.
 */
#include <gtest/gtest.h>
#include "COpGraph.h"
TEST(Smoke, Loads) { EXPECT_FALSE(gOpGraph.Load(" :COpNop::1::1:::1:::::\n")); }
