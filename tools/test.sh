#!/usr/bin/env bash
# Sets up the machine, builds the programs and their tests and runs the whole test suite (the
# benchmarks are not built: no test runs them). Exits non-zero when a test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build="${QUIZHOST_BUILD_DIR:-$top/build}"
# shellcheck source=build-settings.sh
. "$top/tools/build-settings.sh"
configure_build "$top" "$build"
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
