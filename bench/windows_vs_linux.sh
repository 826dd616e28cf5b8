#!/usr/bin/env bash
# Whole-process time of grading the demo exam's Word and Excel answers, one by one and as a batch of
# 20 items with two workers: the Linux quizhost-grade against the Windows edition under Wine, run alternately (Linux, Windows, Linux, ...) ROUNDS times
# each; prints the median wall-clock seconds and peak memory (/usr/bin/time) per program and task.
# The Wine prefix is started once before the runs, so the times are those of the program, not of
# Wine's start-up; the Windows figure includes Wine's loading of the .exe and its DLLs.
#   bench/windows_vs_linux.sh LINUX-QUIZHOST-GRADE QUIZHOST-GRADE.EXE WINEPREFIX [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux=$1 exe=$2 prefix=$3 rounds=${4:-7}
webroot=$top/dist/web/nginx/webroot
answers=$top/tests/fixtures/demo/answers
wine=("$top/tools/wine-run.sh" --prefix "$prefix")
win_path() { local p=${1//\//\\}; echo "Z:$p"; }
"${wine[@]}" --start
# wineserver stays up between runs, as it does on a desktop.
WINEPREFIX=$(cd "$prefix" && pwd) HOME=$(cd "$prefix" && pwd).home wineserver -p
trap '"${wine[@]}" --stop' EXIT
measure() {  # prints "seconds kilobytes" of one run of the command
  /usr/bin/time -f '%e %M' -o /tmp/windows-vs-linux.$$ "$@" >/dev/null 2>&1 || true
  cat /tmp/windows-vs-linux.$$
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for task in "word 1.docx 1.ini" "excel 2.xlsx 2.ini"; do
  set -- $task
  : >/tmp/windows-vs-linux-l.$$; : >/tmp/windows-vs-linux-w.$$
  for ((i = 0; i < rounds; i++)); do
    measure "$linux" grade "$1" "$answers/$2" "$webroot/score/$1/$3" --webroot "$webroot" --json >>/tmp/windows-vs-linux-l.$$
    measure "${wine[@]}" "$exe" grade "$1" "$(win_path "$answers/$2")" "$(win_path "$webroot/score/$1/$3")" \
            --webroot "$(win_path "$webroot")" --json >>/tmp/windows-vs-linux-w.$$
  done
  printf '%-6s linux   %6ss  %7s KB\n' "$1" "$(cut -d' ' -f1 /tmp/windows-vs-linux-l.$$ | median)" "$(cut -d' ' -f2 /tmp/windows-vs-linux-l.$$ | median)"
  printf '%-6s windows %6ss  %7s KB (under Wine)\n' "$1" "$(cut -d' ' -f1 /tmp/windows-vs-linux-w.$$ | median)" "$(cut -d' ' -f2 /tmp/windows-vs-linux-w.$$ | median)"
done
batch_manifest() {  # PATH-PREFIX
  for ((k = 0; k < 10; k++)); do
    echo "{\"id\": \"w$k\", \"kind\": \"word\", \"candidate\": \"$1$answers/1.docx\", \"criteria\": \"$1$webroot/score/word/1.ini\"}"
    echo "{\"id\": \"x$k\", \"kind\": \"excel\", \"candidate\": \"$1$answers/2.xlsx\", \"criteria\": \"$1$webroot/score/excel/2.ini\"}"
  done
}
batch_manifest "" >/tmp/windows-vs-linux-m.$$
batch_manifest "Z:" >/tmp/windows-vs-linux-mw.$$
: >/tmp/windows-vs-linux-l.$$; : >/tmp/windows-vs-linux-w.$$
for ((i = 0; i < rounds; i++)); do
  measure "$linux" batch /tmp/windows-vs-linux-m.$$ -j 2 >>/tmp/windows-vs-linux-l.$$
  measure "${wine[@]}" "$exe" batch "$(win_path /tmp/windows-vs-linux-mw.$$)" -j 2 >>/tmp/windows-vs-linux-w.$$
done
printf '%-6s linux   %6ss  %7s KB (coordinator)\n' batch "$(cut -d' ' -f1 /tmp/windows-vs-linux-l.$$ | median)" "$(cut -d' ' -f2 /tmp/windows-vs-linux-l.$$ | median)"
printf '%-6s windows %6ss  %7s KB (coordinator, under Wine)\n' batch "$(cut -d' ' -f1 /tmp/windows-vs-linux-w.$$ | median)" "$(cut -d' ' -f2 /tmp/windows-vs-linux-w.$$ | median)"
rm -f /tmp/windows-vs-linux.$$ /tmp/windows-vs-linux-[lwm].$$ /tmp/windows-vs-linux-mw.$$
