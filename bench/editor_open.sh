#!/usr/bin/env bash
# Click to the editor's window: the installed shell on the demo exam under a private Xvfb, a fresh
# home each run (so the first opening meets a new LibreOffice profile, as on a new machine). The
# first "打开文件" link (1.docx) and then the second (2.xlsx) are pressed; each time is from the key
# press to a visible window titled with the file's name.
#   bench/editor_open.sh [RUNS] [INSTALL-FOLDER]     RUNS default 5; needs a build (tools/install.sh)
# "before": [platform] editor_prestart=0, the desktop's opener starts the office on demand;
# "after":  editor_prestart=1, the shell starts the office with itself; the click comes once the
#           start page is up and the office runs, after READ_SECONDS (default 20) of reading.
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
config="$dest/conf/global.ini"
[ -f "$config" ] || cp "$dest/conf/global.ini-dist" "$config"
results=$(mktemp)
trap 'rm -f "$results"; [ -n "${2:-}" ] || rm -rf "$dest"' EXIT

set_prestart() {
  python3 - "$config" "$1" <<'PY'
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

# Waits up to $2 seconds for a visible window whose title matches $1; prints the seconds it took.
window_after() {
  local start=$1 pattern=$2
  if timeout 600 xdotool search --sync --onlyvisible --name "$pattern" >/dev/null 2>&1; then
    echo "$(now) - $start" | bc
  else
    echo "nan"
  fi
}

one_run() {
  local mode=$1 home display xvfb shell log seen
  home=$(mktemp -d /tmp/quizhost-editor-home.XXXXXX)
  for n in $(seq 120 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    display=":$n"; break
  done
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  set_prestart "$([ "$mode" = after ] && echo 1 || echo 0)"
  log="$dest/web/nginx/logs/access.log"
  seen=$( [ -f "$log" ] && wc -l <"$log" || echo 0)
  (cd "$dest" && HOME="$home" DISPLAY="$display" exec ./quizhost) >/dev/null 2>&1 &
  shell=$!
  for _ in $(seq 1200); do
    [ -f "$log" ] && tail -n +"$((seen + 1))" "$log" | grep -q '/height/700 ' && break
    sleep 0.1
  done
  if [ "$mode" = after ]; then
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
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "HOME=$home" && kill -9 "${p#/proc/}" 2>/dev/null || true
  done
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
    fmt = lambda v: "%.1f" % statistics.median(v) if v else "n/a"
    print("%-8s %10s %16s" % (mode, fmt(first), fmt(later)))
PY
