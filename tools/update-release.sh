#!/bin/sh
# Release tool for signed updates (needs the openssl command, OpenSSL 3).
#
#   tools/update-release.sh keygen FOLDER
#       Makes an Ed25519 key pair in FOLDER: update-signing-key.pem (the secret key, mode 600; keep it
#       off the installations and out of the repository) and <key id>.pem (the public key, which goes
#       into conf/update-keys/ of every installation). Prints the key id.
#   tools/update-release.sh sign SECRET_KEY ARCHIVE VERSION SEQUENCE URL [EXPIRES]
#       Prints the update service's reply line for ARCHIVE published as VERSION at URL:
#       VERSION|URL|SHA-256|<key id>:<base64 signature>|SEQUENCE|EXPIRES
#       SEQUENCE is the release's place in the release order (a positive integer, higher than that
#       of every earlier release); EXPIRES the UTC time after which installations refuse the line
#       (YYYY-MM-DDTHH:MM:SSZ, default 30 days from now). Sign again before it expires.
#   tools/update-release.sh sign-first-form SECRET_KEY ARCHIVE VERSION URL
#       The reply line in the first statement form, VERSION|URL|SHA-256|<key id>:<signature>, for
#       installations released before sequences existed (the check request's ver= tells them apart).
#       Current installations refuse it.
#
# The signature covers "quizhost-update-2\n" VERSION "\n" SEQUENCE "\n" EXPIRES "\n" SHA-256
# (lower-case hex) "\n". A key id is the first 16 hex digits of the SHA-256 of the raw 32-byte
# public key.
set -eu

usage() {
  sed -n '3,21p' "$0" >&2
  exit 2
}

fail() {
  echo "update-release: $*" >&2
  exit 1
}

# Key id of the public key in PEM file $1: the raw key is the last 32 bytes of its DER form.
key_id() {
  openssl pkey -pubin -in "$1" -outform DER | tail -c 32 | openssl dgst -sha256 -r | cut -c1-16
}

# "<key id>:<base64 signature>" of the file $2/signed by the secret key $1.
signature_field() {
  openssl pkey -in "$1" -pubout -out "$2/public.pem"
  openssl pkeyutl -sign -inkey "$1" -rawin -in "$2/signed" -out "$2/signature"
  echo "$(key_id "$2/public.pem"):$(openssl base64 -A -in "$2/signature")"
}

[ $# -ge 1 ] || usage
case "$1" in
  keygen)
    [ $# -eq 2 ] || usage
    folder=$2
    mkdir -p "$folder"
    secret=$folder/update-signing-key.pem
    if [ -e "$secret" ]; then
      fail "$secret exists; not overwritten"
    fi
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$secret")
    public=$folder/public.tmp
    openssl pkey -in "$secret" -pubout -out "$public"
    id=$(key_id "$public")
    mv "$public" "$folder/$id.pem"
    echo "$id"
    ;;
  sign)
    [ $# -eq 6 ] || [ $# -eq 7 ] || usage
    secret=$2 archive=$3 version=$4 sequence=$5 url=$6
    expires=${7:-$(date -u -d '+30 days' '+%Y-%m-%dT%H:%M:%SZ')}
    case "$version$url" in
      *'|'*) fail "version and address may not contain |" ;;
    esac
    case "$version" in
      *'
'*) fail "version may not contain a line break" ;;
    esac
    if ! printf '%s' "$sequence" | grep -Eqx '[1-9][0-9]{0,17}'; then
      fail "sequence must be a positive integer of at most 18 digits, not \"$sequence\""
    fi
    if ! printf '%s' "$expires" | grep -Eqx '[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z'; then
      fail "expiry must be a UTC time YYYY-MM-DDTHH:MM:SSZ, not \"$expires\""
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    sha=$(openssl dgst -sha256 -r "$archive" | cut -c1-64)
    printf 'quizhost-update-2\n%s\n%s\n%s\n%s\n' "$version" "$sequence" "$expires" "$sha" > "$work/signed"
    echo "$version|$url|$sha|$(signature_field "$secret" "$work")|$sequence|$expires"
    ;;
  sign-first-form)
    [ $# -eq 5 ] || usage
    secret=$2 archive=$3 version=$4 url=$5
    case "$version$url" in
      *'|'*) fail "version and address may not contain |" ;;
    esac
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    sha=$(openssl dgst -sha256 -r "$archive" | cut -c1-64)
    printf 'quizhost-update\n%s\n%s\n' "$version" "$sha" > "$work/signed"
    echo "$version|$url|$sha|$(signature_field "$secret" "$work")"
    ;;
  *)
    usage
    ;;
esac
