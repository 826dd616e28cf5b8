#!/bin/sh
# Release tool for signed updates (needs the openssl command, OpenSSL 3).
#
#   tools/update-release.sh keygen FOLDER
#       Makes an Ed25519 key pair in FOLDER: update-signing-key.pem (the secret key, mode 600; keep it
#       off the installations and out of the repository) and <key id>.pem (the public key, which goes
#       into conf/update-keys/ of every installation). Prints the key id.
#   tools/update-release.sh sign SECRET_KEY ARCHIVE VERSION URL
#       Prints the update service's reply line for ARCHIVE published as VERSION at URL:
#       VERSION|URL|SHA-256|<key id>:<base64 signature>
#
# The signature covers "quizhost-update\n" VERSION "\n" SHA-256 (lower-case hex) "\n", so an archive
# cannot be announced under another version. A key id is the first 16 hex digits of the SHA-256 of
# the raw 32-byte public key.
set -eu

usage() {
  sed -n '3,12p' "$0" >&2
  exit 2
}

# Key id of the public key in PEM file $1: the raw key is the last 32 bytes of its DER form.
key_id() {
  openssl pkey -pubin -in "$1" -outform DER | tail -c 32 | openssl dgst -sha256 -r | cut -c1-16
}

[ $# -ge 1 ] || usage
case "$1" in
  keygen)
    [ $# -eq 2 ] || usage
    folder=$2
    mkdir -p "$folder"
    secret=$folder/update-signing-key.pem
    if [ -e "$secret" ]; then
      echo "update-release: $secret exists; not overwritten" >&2
      exit 1
    fi
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$secret")
    public=$folder/public.tmp
    openssl pkey -in "$secret" -pubout -out "$public"
    id=$(key_id "$public")
    mv "$public" "$folder/$id.pem"
    echo "$id"
    ;;
  sign)
    [ $# -eq 5 ] || usage
    secret=$2 archive=$3 version=$4 url=$5
    case "$version$url" in
      *'|'*) echo "update-release: version and address may not contain |" >&2; exit 1 ;;
    esac
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    sha=$(openssl dgst -sha256 -r "$archive" | cut -c1-64)
    printf 'quizhost-update\n%s\n%s\n' "$version" "$sha" > "$work/signed"
    openssl pkey -in "$secret" -pubout -out "$work/public.pem"
    openssl pkeyutl -sign -inkey "$secret" -rawin -in "$work/signed" -out "$work/signature"
    signature=$(openssl base64 -A -in "$work/signature")
    echo "$version|$url|$sha|$(key_id "$work/public.pem"):$signature"
    ;;
  *)
    usage
    ;;
esac
