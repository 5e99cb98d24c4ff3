# How a test program is registered with CTest, kept apart so that the
# suite's own test registers its helper programs in exactly this way.
#
# A program's exit status alone says how it went: the test programs' main
# exits with ORVANTA_TEST_SKIPPED only when nothing failed and some test
# skipped (a missing tool or data), and CTest counts that as skipped. A
# program with a failed test fails, however many of its tests skipped.
set(ORVANTA_TEST_SKIPPED 77)

# orvanta_add_test(<name> <program> <working folder> <environment> <timeout>)
function(orvanta_add_test name program workdir environment timeout)
  add_test(NAME ${name} COMMAND ${program} WORKING_DIRECTORY ${workdir})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment}"
    SKIP_RETURN_CODE ${ORVANTA_TEST_SKIPPED}
    TIMEOUT ${timeout})
endfunction()
