#!/usr/bin/env bash
# Sets up the machine, builds the programs and their tests and runs the whole test suite (the
# benchmarks are not built: no test runs them); then builds the Windows edition of quizhost-grade
# (tools/build-windows.sh) and runs its tests under Wine. Exits non-zero when a test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build="${QUIZHOST_BUILD_DIR:-$top/build}"
# A fresh build is made with Ninja (an existing build folder keeps its generator) as a unity build,
# optimised as released but without debugging information: the tests need none, and together these
# halve the time of a build from scratch.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DQUIZHOST_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900)

# The Windows edition, compared with the Linux program just built.
windows_build="${QUIZHOST_WINDOWS_BUILD_DIR:-$top/build-windows}"
linux_grade=$(find "$build" -maxdepth 3 -name quizhost-grade -type f -perm -u+x | head -1)
QUIZHOST_LINUX_GRADE="$linux_grade" QUIZHOST_JOBS="$(nproc)" "$top/tools/build-windows.sh" "$windows_build"
cd "$windows_build/quizhost"
ctest --output-on-failure -j"$(nproc)" --timeout 900
