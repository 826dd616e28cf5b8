#!/usr/bin/env bash
# Grades a workbook of ROWS x 10 numbers, one custom number format per column, with two builds of
# quizhost-grade as whole processes, alternately (A B A B ...), and prints each one's median wall
# time and peak memory. Every cell's shown text is read (the table check walks the whole block).
#   bench/compare_format_grading.sh BEFORE_BINARY AFTER_BINARY [ROWS=10000] [RUNS=7]
set -euo pipefail
before="$1" after="$2" rows="${3:-10000}" runs="${4:-7}"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_format_documents.py" columns "$work/formats.xlsx" "$rows"
printf '[score]\nall_score=1\ncontent_content=1\n[items]\ncontent=1\n[content]\nstart=1\nend=%d\ncol_start=1\ncol_end=10\n' \
  "$rows" > "$work/criteria.ini"
run() {  # prints "seconds kilobytes"
  /usr/bin/time -f '%e %M' -o "$work/time" "$1" grade excel "$work/formats.xlsx" "$work/criteria.ini" > /dev/null
  cat "$work/time"
}
: > "$work/a"; : > "$work/b"
for ((i = 0; i < runs; i++)); do
  run "$before" >> "$work/a"
  run "$after" >> "$work/b"
done
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
echo "cells: $((rows * 10)), runs: $runs each, alternating"
echo "before: median $(median "$work/a" 1) s, $(median "$work/a" 2) KB peak"
echo "after:  median $(median "$work/b" 1) s, $(median "$work/b" 2) KB peak"
