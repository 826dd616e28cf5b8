#!/usr/bin/env bash
# Installs every Debian package listed in tools/packages.txt that is not installed yet, and sets up
# the candidate's desktop: the Chinese locale, the desktop's defaults for documents and folders, the
# input method's profile.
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
else
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
    # nginx's Debian package starts a system server on port 80; ours runs its own on loopback.
    if command -v systemctl >/dev/null 2>&1; then $sudo_cmd systemctl disable --now nginx >/dev/null 2>&1 || true; fi
  fi
fi

# The candidate's desktop, for every user of the machine (new ones too). Each step changes only
# what is not in place yet, so a second run needs no root.
# shellcheck source=candidate-desktop.env
. "$here/candidate-desktop.env"

# The Chinese locale the candidate's programs run in.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "setup: generating the locale $QUIZHOST_LOCALE"
  if grep -q "^# *$QUIZHOST_LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    $sudo_cmd sed -i "s/^# *\($QUIZHOST_LOCALE UTF-8\)/\1/" /etc/locale.gen
  elif ! grep -q "^$QUIZHOST_LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    echo "$QUIZHOST_LOCALE UTF-8" | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  fi
  $sudo_cmd locale-gen >/dev/null
fi

# Sets KEY=VALUE in the [SECTION] of an INI-like FILE (made when missing), keeping every other line.
set_ini_value() {
  local file=$1 section=$2 key=$3 value=$4 updated
  if [ -f "$file" ] && awk -v s="[$section]" -v k="$key" -v v="$value" '
      $0 == s { inside = 1; next } /^\[/ { inside = 0 }
      inside && index($0, k "=") == 1 && substr($0, length(k) + 2) == v { found = 1 }
      END { exit !found }' "$file"; then
    return 0
  fi
  updated=$(awk -v s="[$section]" -v k="$key" -v v="$value" '
      function emit() { if (!done) { print k "=" v; done = 1 } }
      $0 == s { print; inside = 1; seen = 1; next }
      /^\[/ { if (inside) emit(); inside = 0 }
      inside && index($0, k "=") == 1 { emit(); next }
      { print }
      END { if (inside) emit(); else if (!seen) { print ""; print s; print k "=" v } }' "${file}" 2>/dev/null ||
    printf '[%s]\n%s=%s\n' "$section" "$key" "$value")
  $sudo_cmd mkdir -p "$(dirname "$file")"
  printf '%s\n' "$updated" | $sudo_cmd tee "$file" >/dev/null
}

# Desktop defaults (freedesktop.org MIME applications, read by xdg-open, GIO and the file dialogs):
# documents open in LibreOffice, folders in the file manager.
mimeapps=/etc/xdg/mimeapps.list
while read -r type application; do
  set_ini_value "$mimeapps" "Default Applications" "$type" "$application"
done <<DEFAULTS
application/vnd.openxmlformats-officedocument.wordprocessingml.document libreoffice-writer.desktop
application/msword libreoffice-writer.desktop
text/plain libreoffice-writer.desktop
application/vnd.openxmlformats-officedocument.spreadsheetml.sheet libreoffice-calc.desktop
application/vnd.ms-excel libreoffice-calc.desktop
inode/directory $QUIZHOST_FILE_MANAGER_DESKTOP
DEFAULTS

# The input method's default profile: the keyboard, then pinyin (Ctrl+Space switches).
fcitx_profile=/etc/xdg/fcitx5/profile
if [ ! -f "$fcitx_profile" ]; then
  $sudo_cmd mkdir -p "$(dirname "$fcitx_profile")"
  $sudo_cmd tee "$fcitx_profile" >/dev/null <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
PROFILE
fi
