#pragma once
// How a test program ends: CTest counts a program as skipped by its exit
// status alone (tests/TestRegistration.cmake), never by what it printed,
// so that a program with a failed test is never counted as skipped.
#include <gtest/gtest.h>

#include <cstdio>

namespace testoutcome {

// Runs every test; answers GoogleTest's failure status when anything
// failed, and also when no test ran at all (a program that registers none,
// or whose filter or shard picks none, has proved nothing);
// ORVANTA_TEST_SKIPPED when nothing failed and a test skipped, and 0 when
// every test passed.
inline int runAllTests()
{
    const int status = RUN_ALL_TESTS();
    if (status != 0) return status;
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (run.test_to_run_count() == 0 && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "No test ran: the program registers none, or its filter or shard picks none.\n");
        return 1;
    }
    return run.skipped_test_count() > 0 ? ORVANTA_TEST_SKIPPED : 0;
}

}  // namespace testoutcome
