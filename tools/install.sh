#!/usr/bin/env bash
# Installs the built programs and the shipped installation folder (dist/) into a folder:
#   tools/install.sh [FOLDER]        default: $HOME/quizhost
# The build folder is $QUIZHOST_BUILD_DIR or ./build. Files the programs write at run time
# (conf/global.ini, server logs and data) are kept when they already exist.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUIZHOST_BUILD_DIR:-$top/build}"
dest="${1:-$HOME/quizhost}"
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# The shipped tree, without what a previous run left in the source folder.
(cd "$top/dist" && find . -type f ! -name .gitignore \
   ! -path './conf/global.ini' ! -path './web/nginx/logs/*' ! -path './web/nginx/temp/*' \
   ! -path './web/nginx/data/*' -print0) |
  while IFS= read -r -d '' f; do
    mkdir -p "$dest/$(dirname "$f")"
    cp -p "$top/dist/$f" "$dest/$f"
  done
mkdir -p "$dest/web/nginx/logs" "$dest/web/nginx/temp" "$dest/web/nginx/data"

for program in quizhost update tools/quizhost-grade; do
  if [ -x "$build/$program" ]; then
    install -m 0755 "$build/$program" "$dest/$(basename "$program")"
  fi
done
# The office binding, opened by the programs from their own folder when they convert a legacy file.
if [ -f "$build/libquizhost-office.so" ]; then
  install -m 0644 "$build/libquizhost-office.so" "$dest/libquizhost-office.so"
fi
echo "installed into $dest"
