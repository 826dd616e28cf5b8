#!/usr/bin/env bash
# Draws docs/file-manager.png: the file manager (Thunar, in Chinese) on the candidate folder, with
# the drive bookmark "C:" in its side bar as the shell adds it. Runs on a private Xvfb with a window
# manager and a home of its own; everything it starts is stopped at the end.
#   tools/make-file-manager-picture.sh [OUTPUT]      default docs/file-manager.png
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$top/docs/file-manager.png}"
home=$(mktemp -d /tmp/quizhost-picture.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "HOME=$home" && kill "${p#/proc/}" 2>/dev/null || true
  done
  rm -rf "$home"
}
trap cleanup EXIT
display=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X$n" ] && display=":$n" && break
done
[ -n "$display" ] || { echo "make-file-manager-picture: could not start Xvfb" >&2; exit 1; }
export HOME="$home" DISPLAY="$display" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE=zh_CN
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/bus"
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >/dev/null 2>&1 &
pids+=($!)
openbox >/dev/null 2>&1 &
pids+=($!)
folder="$home/C盘/考生文件夹"
mkdir -p "$folder/练习" "$home/Desktop" "$home/.config/gtk-3.0"
cp "$top/dist/web/nginx/webroot/operation/1001/windows/3.txt" "$folder/练习/说明.txt"
# The line the shell adds while it runs (src/shell/drive_bookmarks.cc).
echo "file://$home/C%E7%9B%98 C:" >"$home/.config/gtk-3.0/bookmarks"
thunar "$folder" >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^考生文件夹 - Thunar$' | head -n 1)
[ -n "$window" ] || { echo "make-file-manager-picture: no file manager window" >&2; exit 1; }
# Mapped is not yet drawn: wait until the window shows more than its background.
for _ in $(seq 120); do
  colours=$(import -window "$window" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 200 ] && break
  sleep 0.5
done
import -window "$window" -frame "$out"
echo "wrote $out"
