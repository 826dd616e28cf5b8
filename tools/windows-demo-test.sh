#!/usr/bin/env bash
# The demo exam's model answers graded by the Windows edition under Wine and by the Linux build: the
# Word and Excel answers, and the file-operation question done on each system's own drive C: (in the
# Wine prefix, and in the folder the shipped configuration gives drive C: on Linux). The JSON of both
# must be the same, and full marks. Exits non-zero on any difference.
#   windows-demo-test.sh QUIZHOST-GRADE.EXE LINUX-QUIZHOST-GRADE WINEPREFIX SHELL-STEPS.EXE
# SHELL-STEPS.EXE (tests/windows_shell_steps/) makes the desktop link and the deletion into the
# Recycle Bin with the shell's own calls, as Explorer does.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 linux=$2 prefix=$3 shell_steps=$4
webroot=$top/dist/web/nginx/webroot
answers=$top/tests/fixtures/demo/answers
wine=("$top/tools/wine-run.sh" --prefix "$prefix")
# A Linux path as Wine sees it on its drive Z:.
win_path() { local p=${1//\//\\}; echo "Z:$p"; }

home=$(mktemp -d)
candidate_windows="$prefix/drive_c/考生文件夹"
wine_home=$(cd "$prefix" && pwd).home
# What the steps leave in the prefix's desktop and Recycle Bin (the trash of its home) goes too.
cleanup() {
  chmod -R u+w "$home" "$candidate_windows" 2>/dev/null || true
  rm -rf "$home" "$candidate_windows"
  find "$prefix/drive_c/users" "$wine_home" -name '说明.txt.lnk' -delete 2>/dev/null || true
  rm -rf "$wine_home"/.local/share/Trash/files/temp.bak* "$wine_home"/.local/share/Trash/info/temp.bak*
}
trap cleanup EXIT
cleanup

# The file-operation question 103, done by the candidate: folder 练习 in the candidate folder, the
# working file copied there as 说明.txt and made read-only, and a folder temp.bak made there; then
# the desktop link and the deletion, each system's way.
do_question_103() {
  mkdir -p "$1/练习" "$1/temp.bak"
  cp "$webroot/operation/1001/windows/3.txt" "$1/练习/说明.txt"
  chmod a-w "$1/练习/说明.txt"  # Wine reports a file without write permission as read-only
}
do_question_103 "$home/C盘/考生文件夹"
mkdir -p "$home/Desktop"
ln -s "$home/C盘/考生文件夹/练习/说明.txt" "$home/Desktop/说明.txt.lnk"
HOME=$home XDG_DATA_HOME=$home/.local/share trash-put "$home/C盘/考生文件夹/temp.bak"
do_question_103 "$candidate_windows"
"${wine[@]}" "$shell_steps" link-on-desktop '说明.txt.lnk' 'C:\考生文件夹\练习\说明.txt'
"${wine[@]}" "$shell_steps" recycle 'C:\考生文件夹\temp.bak'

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
linux_json=$(HOME=$home XDG_DATA_HOME=$home/.local/share QUIZHOST_INSTALL_DIR=$top/dist "$linux" grade windows "$webroot/score/windows/3.ini" \
             --webroot "$webroot" --json)
windows_json=$("${wine[@]}" "$exe" grade windows "$(win_path "$webroot/score/windows/3.ini")" \
               --webroot "$(win_path "$webroot")" --json | tr -d '\r')
check windows "$linux_json" "$windows_json"

# The same three answers as one batch through each edition's worker pool: two workers, two shards
# continued into one results file. The result lines must match, apart from the time each took.
manifest() {  # PATH-PREFIX
  echo "{\"id\": \"word\", \"kind\": \"word\", \"candidate\": \"$1$answers/1.docx\", \"criteria\": \"$1$webroot/score/word/1.ini\"}"
  echo "{\"id\": \"excel\", \"kind\": \"excel\", \"candidate\": \"$1$answers/2.xlsx\", \"criteria\": \"$1$webroot/score/excel/2.ini\"}"
  echo "{\"id\": \"windows\", \"kind\": \"windows\", \"criteria\": \"$1$webroot/score/windows/3.ini\"}"
}
manifest "" > "$home/linux.jsonl"
manifest "Z:" > "$home/windows.jsonl"
HOME=$home XDG_DATA_HOME=$home/.local/share QUIZHOST_INSTALL_DIR=$top/dist "$linux" batch "$home/linux.jsonl" -j 2 -o "$home/linux-results.jsonl"
for shard in 1/2 2/2; do
  resume=()
  [ "$shard" = 2/2 ] && resume=(--resume)
  "${wine[@]}" "$exe" batch "$(win_path "$home/windows.jsonl")" -j 2 --shard "$shard" \
    -o "$(win_path "$home/windows-results.jsonl")" "${resume[@]}"
done
if python3 - "$home/linux-results.jsonl" "$home/windows-results.jsonl" <<'PY'
import json, sys
def results(path):
    lines = [json.loads(line) for line in open(path, encoding="utf-8")]
    for line in lines:
        line.pop("ms", None)
    return {line["id"]: line for line in lines}
linux, windows = results(sys.argv[1]), results(sys.argv[2])
ok = linux == windows and sorted(linux) == ["excel", "windows", "word"]
ok = ok and all(r.get("score") == r.get("full_mark") and r.get("done") for r in linux.values())
print(("same     batch: " if ok else "DIFFERENT batch:\n  linux:   %s\n  windows: " % linux) + str(windows))
sys.exit(0 if ok else 1)
PY
then :; else failed=1; fi
exit $failed
