#!/usr/bin/env bash
# The demo exam's model answers graded by the Windows edition under Wine and by the Linux build: the
# Word and Excel answers, and the file-operation question done on each system's own drive C: (in the
# Wine prefix, and in the folder the shipped configuration gives drive C: on Linux). The JSON of both
# must be the same, and full marks. Exits non-zero on any difference.
#   windows-demo-test.sh QUIZHOST-GRADE.EXE LINUX-QUIZHOST-GRADE WINEPREFIX
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 linux=$2 prefix=$3
webroot=$top/dist/web/nginx/webroot
answers=$top/tests/fixtures/demo/answers
wine=("$top/tools/wine-run.sh" --prefix "$prefix")
# A Linux path as Wine sees it on its drive Z:.
win_path() { local p=${1//\//\\}; echo "Z:$p"; }

home=$(mktemp -d)
candidate_windows="$prefix/drive_c/考生文件夹"
cleanup() {
  chmod -R u+w "$home" "$candidate_windows" 2>/dev/null || true
  rm -rf "$home" "$candidate_windows"
}
trap cleanup EXIT

# The file-operation question 103, done by the candidate: folder 练习 in the candidate folder, the
# working file copied there as 说明.txt and made read-only.
do_question_103() {
  mkdir -p "$1/练习"
  cp "$webroot/operation/1001/windows/3.txt" "$1/练习/说明.txt"
  chmod a-w "$1/练习/说明.txt"  # Wine reports a file without write permission as read-only
}
do_question_103 "$home/C盘/考生文件夹"
do_question_103 "$candidate_windows"

failed=0
check() {
  local name=$1 linux_json=$2 windows_json=$3
  if [ "$linux_json" != "$windows_json" ]; then
    echo "DIFFERENT $name"; echo "  linux:   $linux_json"; echo "  windows: $windows_json"
    failed=1
  elif [[ "$linux_json" != *'"score": 10, "done": true'* ]]; then
    echo "NOT FULL MARKS $name: $linux_json"
    failed=1
  else
    echo "same     $name: $linux_json"
  fi
}

for task in "word 1.docx 1.ini" "excel 2.xlsx 2.ini"; do
  set -- $task
  linux_json=$("$linux" grade "$1" "$answers/$2" "$webroot/score/$1/$3" --webroot "$webroot" --json)
  windows_json=$("${wine[@]}" "$exe" grade "$1" "$(win_path "$answers/$2")" "$(win_path "$webroot/score/$1/$3")" \
                 --webroot "$(win_path "$webroot")" --json | tr -d '\r')
  check "$1" "$linux_json" "$windows_json"
done
linux_json=$(HOME=$home QUIZHOST_INSTALL_DIR=$top/dist "$linux" grade windows "$webroot/score/windows/3.ini" \
             --webroot "$webroot" --json)
windows_json=$("${wine[@]}" "$exe" grade windows "$(win_path "$webroot/score/windows/3.ini")" \
               --webroot "$(win_path "$webroot")" --json | tr -d '\r')
check windows "$linux_json" "$windows_json"
exit $failed
