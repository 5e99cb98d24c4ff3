#!/usr/bin/env bash
# Configures and builds into build/ with every core of the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
