#pragma once
// How a test program ends: CTest counts a program as skipped by its exit
// status alone (tests/TestRegistration.cmake), never by what it printed,
// so that a program with a failed test is never counted as skipped.
#include <gtest/gtest.h>

namespace testoutcome {

// Runs every test; answers GoogleTest's failure status when anything
// failed, ORVANTA_TEST_SKIPPED when nothing failed and a test skipped, and
// 0 when every test passed.
inline int runAllTests()
{
    const int status = RUN_ALL_TESTS();
    if (status != 0) return status;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? ORVANTA_TEST_SKIPPED : 0;
}

}  // namespace testoutcome
