// A test program of one failing, one skipping and one passing test, built
// with each main() of the suite; the suite's own test registers it as every
// test program is registered and picks its tests by GTEST_FILTER.
#include <gtest/gtest.h>

TEST(Outcome, fails)
{
    ADD_FAILURE() << "a fault this test catches";
}

TEST(Outcome, skips)
{
    GTEST_SKIP() << "a tool this test needs is not installed";
}

TEST(Outcome, passes)
{
    SUCCEED();
}
