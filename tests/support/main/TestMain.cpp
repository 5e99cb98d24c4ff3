// main() of the test programs without an interface.
#include "support/TestOutcome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return testoutcome::runAllTests();
}
