#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix: WINEPREFIX, or the folder given with
# --prefix. Headless: no X display, and Wine's .NET and HTML engines and menu builder are not used.
# Wine links the user's Desktop to $HOME and keeps the Recycle Bin in $HOME's trash, so Wine runs with
# a home of its own, PREFIX.home, and never touches the real user's files.
#   wine-run.sh [--prefix FOLDER] PROGRAM.exe ARGS...   run a program (the prefix is made first if new)
#   wine-run.sh [--prefix FOLDER] --start               make the prefix if new, start its server
#   wine-run.sh [--prefix FOLDER] --stop                stop every Wine process of the prefix
set -euo pipefail
if [ "${1:-}" = --prefix ]; then
  WINEPREFIX=$2
  shift 2
fi
: "${WINEPREFIX:?wine-run.sh: set WINEPREFIX or give --prefix}"
mkdir -p "$(dirname "$WINEPREFIX")"
WINEPREFIX=$(cd "$(dirname "$WINEPREFIX")" && pwd)/$(basename "$WINEPREFIX")
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The system runs on a Chinese Windows: its ANSI code page is 936.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export HOME=$WINEPREFIX.home
# Wine's Recycle Bin is the trash of that home; without its folders Wine deletes for good.
mkdir -p "$HOME/.local/share/Trash/files" "$HOME/.local/share/Trash/info"
unset DISPLAY WAYLAND_DISPLAY XDG_DATA_HOME XDG_CONFIG_HOME XDG_DESKTOP_DIR

start() {
  # wineboot -i makes a new prefix; one maker at a time, the others wait for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.quizhost-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.quizhost-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

case "${1:-}" in
  --start) start ;;
  --stop) wineserver -k 2>/dev/null || true ;;
  "") echo "wine-run.sh: no program given" >&2; exit 2 ;;
  *) start; exec wine "$@" ;;
esac
