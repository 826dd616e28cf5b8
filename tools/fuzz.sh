#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s each).
#   tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
shift || true
build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DQUIZHOST_FUZZ=ON -DQUIZHOST_GUI=OFF \
  -DQUIZHOST_TESTS=OFF -DQUIZHOST_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find "$top/src" -name '*_fuzz.cc' -printf '%f\n' | sed 's/\.cc$//' | sort)
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "== $t ($seconds s)"
  # Inputs that once found a fault stay in the tree and are run again first.
  regressions=()
  if [ -d "$top/tests/fuzz/$t" ]; then regressions=("$top/tests/fuzz/$t"); fi
  "$build/$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" "${regressions[@]}"
done
