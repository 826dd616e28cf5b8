#!/usr/bin/env bash
# Sets up the machine, builds the programs and their tests and runs the whole test suite (the
# benchmarks are not built: no test runs them); then builds the Windows edition of quizhost-grade
# (tools/build-windows.sh) and runs its tests under Wine. Exits non-zero when a test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build="${QUIZHOST_BUILD_DIR:-$top/build}"
# shellcheck source=build-settings.sh
. "$top/tools/build-settings.sh"
configure_build "$top" "$build"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900)

# The Windows edition, compared with the Linux program just built.
windows_build="${QUIZHOST_WINDOWS_BUILD_DIR:-$top/build-windows}"
linux_grade=$(find "$build" -maxdepth 3 -name quizhost-grade -type f -perm -u+x | head -1)
QUIZHOST_LINUX_GRADE="$linux_grade" QUIZHOST_JOBS="$(nproc)" "$top/tools/build-windows.sh" "$windows_build"
cd "$windows_build/quizhost"
ctest --output-on-failure -j"$(nproc)" --timeout 900
