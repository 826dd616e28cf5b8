#!/usr/bin/env bash
# Installs the built programs and the shipped installation folder (dist/) into a folder:
#   tools/install.sh [--update-key PUBLIC_KEY.pem]... [FOLDER]        default: $HOME/quizhost
# The build folder is $QUIZHOST_BUILD_DIR or ./build. Files the programs write at run time
# (conf/global.ini, server logs and data) are kept when they already exist.
# --update-key places a release maker's Ed25519 public key (made by tools/update-release.sh keygen)
# in conf/update-keys/; without a trusted key the installation downloads no update. A secret key is
# refused.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${QUIZHOST_BUILD_DIR:-$top/build}"
keys=()
while [ $# -gt 0 ]; do
  case "$1" in
    --update-key)
      [ $# -ge 2 ] || { echo "install: --update-key needs a file" >&2; exit 2; }
      keys+=("$2")
      shift 2
      ;;
    -*) echo "usage: tools/install.sh [--update-key PUBLIC_KEY.pem]... [FOLDER]" >&2; exit 2 ;;
    *) break ;;
  esac
done
dest="${1:-$HOME/quizhost}"

# Each key is checked before anything is installed: an Ed25519 public key, never a secret one.
for key in "${keys[@]}"; do
  if grep -q 'PRIVATE KEY' "$key" 2>/dev/null; then
    echo "install: $key holds a secret key; give the public key (<key id>.pem)" >&2
    exit 1
  fi
  if ! openssl pkey -pubin -in "$key" -noout -text 2>/dev/null | head -n 1 | grep -q '^ED25519 Public-Key'; then
    echo "install: $key is not an Ed25519 public key in PEM form" >&2
    exit 1
  fi
done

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
# The working files were just installed as shipped: the exam takes its pristine copies from them anew.
rm -rf "$dest/web/nginx/data/pristine"

for program in quizhost update tools/quizhost-grade; do
  if [ -x "$build/$program" ]; then
    install -m 0755 "$build/$program" "$dest/$(basename "$program")"
  fi
done
for key in "${keys[@]}"; do
  # Named after its id, as the release tool names it: the first 16 hex digits of the SHA-256 of the
  # raw 32-byte key (the last 32 bytes of its DER form).
  id=$(openssl pkey -pubin -in "$key" -outform DER | tail -c 32 | openssl dgst -sha256 -r | cut -c1-16)
  mkdir -p "$dest/conf/update-keys"
  install -m 0644 "$key" "$dest/conf/update-keys/$id.pem"
  echo "update key $id installed"
done
if ! ls "$dest/conf/update-keys/"*.pem >/dev/null 2>&1; then
  echo "note: no update key in $dest/conf/update-keys/: this installation downloads no update" \
       "(tools/install.sh --update-key PUBLIC_KEY.pem)" >&2
fi
# The office binding, opened by the programs from their own folder when they convert a legacy file.
if [ -f "$build/libquizhost-office.so" ]; then
  install -m 0644 "$build/libquizhost-office.so" "$dest/libquizhost-office.so"
fi
echo "installed into $dest"
