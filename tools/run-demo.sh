#!/usr/bin/env bash
# Sets up the machine, builds, installs and starts the simulator on the bundled demo exam:
#   tools/run-demo.sh [FOLDER]       installation folder, default $HOME/quizhost
# With a display the shell opens there and the command returns when it is closed: the candidate's
# journey as a person sees it (the "open file" links start the desktop's editor, LibreOffice).
# Without one (a server) the shell runs under Xvfb until its start page is on screen and a
# screenshot is saved in the installation folder; then the first "open file" link is pressed and a
# second screenshot shows the editor's window once it is up. Everything started is stopped, and the
# command says where the pictures are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest="${1:-$HOME/quizhost}"
"$top/tools/setup.sh"
build="${QUIZHOST_BUILD_DIR:-$top/build}"
# The same build as tools/test.sh: the demo after the tests rebuilds nothing.
# shellcheck source=build-settings.sh
. "$top/tools/build-settings.sh"
configure_build "$top" "$build"
targets=(quizhost quizhost-grade)
[ -f "$top/src/updater/main.cc" ] && targets+=(update)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
QUIZHOST_BUILD_DIR="$build" "$top/tools/install.sh" "$dest"
dest=$(cd "$dest" && pwd)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "starting $dest/quizhost"
  cd "$dest" && exec ./quizhost
fi

# No display: a private Xvfb, the shell on it, a screenshot once the start page has loaded.
display=""
xvfb_pid=""
for n in $(seq 99 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  xvfb_pid=""
done
[ -n "$display" ] || { echo "run-demo: could not start Xvfb" >&2; exit 1; }

log="$dest/web/nginx/logs/access.log"
seen=$( [ -f "$log" ] && wc -l <"$log" || echo 0)
shell_pid=""
# The editor is closed as a person closes it (Ctrl+Q in its window), so that it removes the lock
# files beside its documents; a signal would leave them, and the next opening would stop at the
# "Document in Use" question.
close_editor() {
  command -v xdotool >/dev/null 2>&1 || return 0
  local windows
  windows=$(DISPLAY="$display" xdotool search --onlyvisible --name ' - LibreOffice' 2>/dev/null || true)
  [ -n "$windows" ] || return 0
  for w in $windows; do
    DISPLAY="$display" xdotool windowfocus --sync "$w" key --clearmodifiers ctrl+q 2>/dev/null && break
  done
  for _ in $(seq 120); do
    DISPLAY="$display" xdotool search --onlyvisible --name 'LibreOffice' >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  echo "run-demo: the editor did not close within a minute; it is stopped" >&2
}
stop() {
  close_editor
  [ -n "$shell_pid" ] && kill -TERM "$shell_pid" 2>/dev/null && wait "$shell_pid" 2>/dev/null || true
  # The editor outlives the shell (as it would on a desktop); here it is ours to stop: every
  # process of this user on the private display. They get time to end cleanly before the display
  # goes (an editor cut off from its display leaves a crash record and asks to recover next time).
  local ours=()
  for p in /proc/[0-9]*; do
    { [ -O "$p" ] && tr '\0' '\n' <"$p/environ" | grep -qx "DISPLAY=$display" && ours+=("${p#/proc/}"); } 2>/dev/null || true
  done
  if [ ${#ours[@]} -gt 0 ]; then
    kill "${ours[@]}" 2>/dev/null || true
    for _ in $(seq 60); do
      alive=0
      for p in "${ours[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
      [ "$alive" -eq 0 ] && break
      sleep 0.5
    done
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  local locks
  locks=$(find "$dest/web" -name '.~lock.*#' 2>/dev/null || true)
  [ -z "$locks" ] || echo "run-demo: the editor left its locks: $locks" >&2
}
trap stop EXIT
(cd "$dest" && DISPLAY="$display" exec ./quizhost) &
shell_pid=$!
echo "started the shell under Xvfb ($display); waiting for the start page"
for _ in $(seq 600); do
  if [ -f "$log" ] && tail -n +"$((seen + 1))" "$log" | grep -q '"GET /[^ ]*/height/700 HTTP[^"]*" 200'; then break; fi
  kill -0 "$shell_pid" 2>/dev/null || { echo "run-demo: the shell ended before its start page loaded" >&2; exit 1; }
  sleep 0.2
done
sleep 3  # let the page render
stamp=$(date +%Y%m%d-%H%M%S)
shot="$dest/screenshot-$stamp.png"
DISPLAY="$display" /usr/bin/import -window root -crop 1000x700+0+0 +repage "$shot"
echo "screenshot of the running shell: $shot"

# The first "open file" link (the Word question): Tab reaches it, Enter follows it. Without a window
# manager the shell's window gets the focus explicitly.
if command -v xdotool >/dev/null 2>&1; then
  window=$(DISPLAY="$display" xdotool search --name Corvanta | head -n 1)
  DISPLAY="$display" xdotool windowfocus --sync "$window" key --window "$window" Tab Return
  echo "pressed the first \"open file\" link; waiting for the editor (its first start may take minutes)"
  editor=""
  for _ in $(seq 1800); do
    editor=$(DISPLAY="$display" xdotool search --onlyvisible --name '1\.docx' 2>/dev/null | head -n 1 || true)
    [ -n "$editor" ] && break
    kill -0 "$shell_pid" 2>/dev/null || { echo "run-demo: the shell ended" >&2; exit 1; }
    sleep 0.5
  done
  if [ -n "$editor" ]; then
    # The window is mapped before it is drawn: wait until it shows more than its blank background.
    for _ in $(seq 120); do
      colours=$(DISPLAY="$display" /usr/bin/import -window "$editor" png:- 2>/dev/null | /usr/bin/identify -format '%k' - 2>/dev/null || echo 0)
      [ "${colours:-0}" -gt 100 ] && break
      sleep 1
    done
    sleep 2  # the document's text comes last
    shot2="$dest/screenshot-$stamp-editor.png"
    DISPLAY="$display" /usr/bin/import -window root "$shot2"
    echo "screenshot with the editor opened from the shell: $shot2"
  else
    echo "run-demo: no editor window for 1.docx within 15 minutes" >&2
  fi
fi
