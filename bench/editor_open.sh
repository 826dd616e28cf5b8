#!/usr/bin/env bash
# Click to the editor's window: the installed shell on the demo exam under a private Xvfb, a fresh
# home each run (so the first opening meets a new LibreOffice profile, as on a new machine). The
# first "打开文件" link (1.docx) and then the second (2.xlsx) are pressed; each time is from the key
# press to a visible window titled with the file's name.
#   bench/editor_open.sh [RUNS] [INSTALL-FOLDER]     RUNS default 5; needs a build (tools/install.sh)
# "before": [platform] editor_prestart=0, the desktop's opener starts the office on demand;
# "after":  editor_prestart=1, the shell starts the office once its start page has loaded; the
#           click comes once the start page is up and the office runs, after READ_SECONDS (default
#           20) of reading.
# With BEFORE_INSTALL=FOLDER (an installation of another build, e.g. `tools/install.sh FOLDER` from
# an older checkout), both modes start the office with the shell: "before" runs FOLDER, "after" this
# build, so two builds are compared under the same conditions.
# The two modes run alternately (before, after, before, after, …); medians are printed side by side.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs="${1:-5}"
if [ -n "${2:-}" ]; then
  dest="$2"
else
  dest=$(mktemp -d /tmp/quizhost-editor-bench.XXXXXX)
fi
read_seconds="${READ_SECONDS:-20}"
QUIZHOST_BUILD_DIR="${QUIZHOST_BUILD_DIR:-$top/build}" "$top/tools/install.sh" "$dest" >/dev/null
before_dest="${BEFORE_INSTALL:-}"
for folder in "$dest" ${before_dest:+"$before_dest"}; do
  [ -f "$folder/conf/global.ini" ] || cp "$folder/conf/global.ini-dist" "$folder/conf/global.ini"
done
results=$(mktemp)
trap 'rm -f "$results"; [ -n "${2:-}" ] || rm -rf "$dest"' EXIT

set_prestart() {
  python3 - "$1/conf/global.ini" "$2" <<'PY'
import re, sys
path, value = sys.argv[1], sys.argv[2]
text = open(path, "rb").read().decode("gbk")
text = re.sub(r"(?m)^editor_prestart=.*\n?", "", text)
if re.search(r"(?m)^\[platform\]", text):
    text = re.sub(r"(?m)^\[platform\]\r?\n", "[platform]\neditor_prestart=%s\n" % value, text, count=1)
else:
    text = text.rstrip("\n") + "\n[platform]\neditor_prestart=%s\n" % value
open(path, "wb").write(text.encode("gbk"))
PY
}

now() { date +%s.%N; }

# Waits up to 600 seconds from $1 for a visible window whose title matches $2; prints the seconds
# it took.
# Polls every 50 ms (xdotool's own --sync looks only every 500 ms, too coarse for these times).
window_after() {
  local start=$1 pattern=$2 until
  until=$(echo "$start + 600" | bc)
  while [ "$(echo "$(now) < $until" | bc)" = 1 ]; do
    if xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; then
      echo "$(now) - $start" | bc
      return
    fi
    sleep 0.05
  done
  echo "nan"
}

one_run() {
  local mode=$1 home display xvfb shell log seen where="$dest" prestart=0
  [ "$mode" = after ] && prestart=1
  if [ -n "$before_dest" ]; then
    prestart=1
    [ "$mode" = before ] && where="$before_dest"
  fi
  home=$(mktemp -d /tmp/quizhost-editor-home.XXXXXX)
  for n in $(seq 120 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    display=":$n"; break
  done
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  set_prestart "$where" "$prestart"
  log="$where/web/nginx/logs/access.log"
  seen=$( [ -f "$log" ] && wc -l <"$log" || echo 0)
  (cd "$where" && HOME="$home" DISPLAY="$display" exec ./quizhost) >/dev/null 2>&1 &
  shell=$!
  for _ in $(seq 1200); do
    [ -f "$log" ] && tail -n +"$((seen + 1))" "$log" | grep -q '/height/700 ' && break
    sleep 0.1
  done
  if [ "$prestart" = 1 ]; then
    for _ in $(seq 1200); do
      pgrep -u "$(id -u)" -f "soffice.bin --nologo --norestore --nodefault" >/dev/null && break
      sleep 0.1
    done
  fi
  sleep "$read_seconds"  # the candidate reads the question
  export DISPLAY="$display" HOME="$home"
  local window first later start
  window=$(xdotool search --name Corvanta | head -n 1)
  xdotool windowfocus --sync "$window"
  start=$(now)
  xdotool key --window "$window" Tab Return
  first=$(window_after "$start" '1\.docx')
  sleep 3
  xdotool windowfocus --sync "$window"
  start=$(now)
  xdotool key --window "$window" Tab Return
  later=$(window_after "$start" '2\.xlsx')
  echo "$mode $first $later" | tee -a "$results"
  # Everything of this run: the processes with its home.
  kill "$shell" 2>/dev/null || true
  wait "$shell" 2>/dev/null || true
  # Repeated until none is left: a program the opener was still starting may appear after a pass.
  local round left
  for round in $(seq 20); do
    left=0
    for p in /proc/[0-9]*; do
      [ "${p#/proc/}" = "$$" ] && continue
      if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "HOME=$home"; then
        kill -9 "${p#/proc/}" 2>/dev/null && left=1
      fi
    done
    [ "$left" = 0 ] && break
    sleep 0.3
  done
  # The killed office could not close the working files: its locks would greet the next run.
  rm -f "$where"/web/nginx/webroot/operation/*/*/.~lock.*#
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  unset DISPLAY
  # Killed processes may still be writing their last files for a moment.
  for _ in $(seq 20); do rm -rf "$home" 2>/dev/null && break; sleep 0.5; done
}

for _ in $(seq "$runs"); do
  one_run before
  one_run after
done
python3 - "$results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
print("seconds from click to the editor's window, median of %d" % (len(rows) // 2))
print("%-8s %10s %16s" % ("mode", "first open", "after the first"))
for mode in ("before", "after"):
    first = [float(r[1]) for r in rows if r[0] == mode and r[1] != "nan"]
    later = [float(r[2]) for r in rows if r[0] == mode and r[2] != "nan"]
    fmt = lambda v: "%.2f" % statistics.median(v) if v else "n/a"
    print("%-8s %10s %16s" % (mode, fmt(first), fmt(later)))
PY
