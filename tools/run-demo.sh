#!/usr/bin/env bash
# Sets up the machine, builds, installs and starts the simulator on the bundled demo exam:
#   tools/run-demo.sh [FOLDER]       installation folder, default $HOME/quizhost
# With a display the shell opens there and the command returns when it is closed. Without one
# (a server) the shell runs under Xvfb until its start page is on screen; a screenshot is saved in
# the installation folder, the shell is stopped, and the command says where the picture is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest="${1:-$HOME/quizhost}"
"$top/tools/setup.sh"
build="${QUIZHOST_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
stop() {
  [ -n "$shell_pid" ] && kill -TERM "$shell_pid" 2>/dev/null && wait "$shell_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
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
shot="$dest/screenshot-$(date +%Y%m%d-%H%M%S).png"
DISPLAY="$display" /usr/bin/import -window root -crop 1000x700+0+0 +repage "$shot"
echo "screenshot of the running shell: $shot"
