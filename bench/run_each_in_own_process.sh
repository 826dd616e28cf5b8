#!/bin/sh
# Runs every case of a Google Benchmark program in a process of its own, so that no case is measured
# on the page faults or allocator state that the cases before it left (in one process, a case's figure
# moves several-fold with what ran first). Cases run in rounds, in the program's order, and each
# round starts fresh processes; the program's own repetitions and aggregates apply within a case.
#
# usage: bench/run_each_in_own_process.sh PROGRAM [ROUNDS] [FILTER] [-- BENCHMARK-OPTIONS...]
#   e.g. bench/run_each_in_own_process.sh build/bench/grading_scale_bench 3 'BM_Excel' -- --benchmark_min_time=0.2
set -eu
program=$1
rounds=${2:-1}
filter=${3:-.}
shift $(( $# < 3 ? $# : 3 ))
[ "${1:-}" = "--" ] && shift
cases=$("$program" --benchmark_list_tests=true --benchmark_filter="$filter")
[ -n "$cases" ] || { echo "no case of $program matches $filter" >&2; exit 1; }
round=1
while [ "$round" -le "$rounds" ]; do
  echo "# round $round of $rounds"
  for name in $cases; do
    # The name as a whole, its regular-expression characters escaped.
    pattern=$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')
    "$program" --benchmark_filter="^${pattern}\$" "$@" | grep -v '^-\|^Benchmark\|^$' || true
  done
  round=$((round + 1))
done
