#!/usr/bin/env bash
# Sets up the machine, builds, and runs what exists of the simulator on the bundled demo exam.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build="${QUIZHOST_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "The shell is not built yet; quizhost-grade is at $build/tools/quizhost-grade:"
"$build/tools/quizhost-grade" --help
