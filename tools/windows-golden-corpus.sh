#!/usr/bin/env bash
# The golden corpora (tests/fixtures/office and tests/fixtures/office-2, each listed in its
# corpus.txt) inspected by the Windows edition under Wine: each output must equal the golden output
# the Linux build checks (golden/NAME.txt). A listed name is a document made here (beside the list)
# or one of the shared fixtures folder (../shared/fixtures beside the checkout, or
# $QUIZHOST_SHARED_FIXTURES); without that folder its documents are skipped. The binary .doc/.xls
# that need LibreOffice are compared only where LibreOffice for Windows is installed in the prefix;
# without it each must fail with the message that names it. Prints one line per document and a
# summary; exits non-zero on any difference.
#   windows-golden-corpus.sh QUIZHOST-GRADE.EXE WINEPREFIX
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 prefix=$2
shared=${QUIZHOST_SHARED_FIXTURES:-$(dirname "$top")/shared/fixtures}
wine=("$top/tools/wine-run.sh" --prefix "$prefix")
same=0 different=0 skipped=0 absent=0
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT
for corpus_name in office office-2; do
  corpus=$top/tests/fixtures/$corpus_name
  while IFS= read -r doc; do
    case "$doc" in ''|'#'*) continue ;; esac
    folder=$corpus
    if [ ! -f "$corpus/$doc" ]; then
      folder=$shared/$corpus_name
      if [ ! -d "$folder" ]; then absent=$((absent + 1)); continue; fi
    fi
    golden=$corpus/golden/$doc.txt
    folder_windows="Z:${folder//\//\\}"
    set +e
    out=$("${wine[@]}" "$exe" inspect "$folder_windows\\$doc" 2>"$err_file")
    code=$?
    set -e
    err=$(cat "$err_file")
    # As the Linux test records it: the output, then the exit status and message of a failure. Windows
    # ends lines with CR LF; a CR inside a text (a decoded _x000D_) stays.
    actual=$(printf '%s' "$out" | sed 's/\r$//')
    if [ $code -ne 0 ]; then
      [ -n "$actual" ] && actual+=$'\n'
      actual+="exit=$code"$'\n'"$(printf '%s' "$err" | sed 's/\r$//')"
    fi
    actual=${actual//"$folder_windows\\"/}
    expected=$(cat "$golden")
    if [ "$actual" = "$expected" ]; then
      echo "same      $corpus_name/$doc"; same=$((same + 1))
    elif [[ "$doc" =~ \.(doc|xls)$ && "$doc" != *protected* && "$err" == *LibreOffice* ]]; then
      echo "skipped   $corpus_name/$doc (needs LibreOffice for Windows: $(printf '%s' "$err" | tr -d '\r' | head -1))"
      skipped=$((skipped + 1))
    else
      echo "DIFFERENT $corpus_name/$doc"; diff <(echo "$expected") <(echo "$actual") | head -20 || true
      different=$((different + 1))
    fi
  done < "$corpus/corpus.txt"
done
[ $absent -eq 0 ] || echo "skipped $absent documents: no shared fixtures folder at $shared"
echo "golden corpus under Wine: $same same, $different different, $skipped need LibreOffice for Windows"
[ $different -eq 0 ] && [ $same -gt 0 ]
