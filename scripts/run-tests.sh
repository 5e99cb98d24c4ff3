#!/usr/bin/env bash
# Runs every test registered in a build folder (build/ unless another is
# given) with every core of the machine. Its exit status is CTest's: not
# zero when any test failed or when the folder holds no test at all, zero
# when every test passed or skipped.
set -euo pipefail
cd "${1:-$(dirname "$0")/../build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j"$(nproc)"
