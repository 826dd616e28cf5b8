#!/usr/bin/env bash
# Installs every Debian package listed in tools/packages.txt that is not installed yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
# The Windows edition builds pugixml and libzip from Debian's source packages: the source lists
# mirror the binary ones.
source_lists=/etc/apt/sources.list.d/quizhost-deb-src.sources
if ! grep -rqs '^\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "setup: enabling Debian's source package lists"
  shopt -s nullglob
  deb822=$(for lists in /etc/apt/sources.list.d/*.sources; do sed -e 's/^Types: deb$/Types: deb-src/' "$lists"; echo; done)
  one_line=$(sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
  [ -n "$deb822" ] && echo "$deb822" | $sudo_cmd tee "$source_lists" >/dev/null
  [ -n "$one_line" ] && echo "$one_line" | $sudo_cmd tee "${source_lists%.sources}.list" >/dev/null
  missing_sources=1
fi
if [ ${#missing[@]} -eq 0 ] && [ -z "${missing_sources:-}" ]; then
  echo "setup: all ${#wanted[@]} packages present"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
# nginx's Debian package starts a system server on port 80; ours runs its own on loopback.
if command -v systemctl >/dev/null 2>&1; then $sudo_cmd systemctl disable --now nginx >/dev/null 2>&1 || true; fi
