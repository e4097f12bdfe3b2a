#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test and a short run of every benchmark through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
