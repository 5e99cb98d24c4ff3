#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitize/ and runs it: a memory error, a leak or undefined
# behaviour anywhere fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON -DORVANTA_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
cd build-sanitize
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The tests carry the same in their own environment (tests/CMakeLists.txt).
export LSAN_OPTIONS="suppressions=$(pwd)/../scripts/lsan-fontconfig.supp"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j"$jobs" "$@"
