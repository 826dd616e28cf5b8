#!/usr/bin/env bash
# The golden corpus (tests/fixtures/office, listed in corpus.txt) inspected by the Windows edition
# under Wine: each output must equal the golden output the Linux build checks (golden/NAME.txt).
# The binary .doc/.xls that need LibreOffice are compared only where LibreOffice for Windows is
# installed in the prefix; without it each must fail with the message that names it. Prints one line
# per document and a summary; exits non-zero on any difference.
#   windows-golden-corpus.sh QUIZHOST-GRADE.EXE WINEPREFIX
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$1 prefix=$2
corpus=$top/tests/fixtures/office
wine=("$top/tools/wine-run.sh" --prefix "$prefix")
corpus_windows="Z:${corpus//\//\\}"
same=0 different=0 skipped=0
while IFS= read -r doc; do
  case "$doc" in ''|'#'*) continue ;; esac
  golden=$corpus/golden/$doc.txt
  set +e
  out=$("${wine[@]}" "$exe" inspect "$corpus_windows\\$doc" 2>/tmp/windows-corpus-err.$$)
  code=$?
  set -e
  err=$(cat /tmp/windows-corpus-err.$$); rm -f /tmp/windows-corpus-err.$$
  # As the Linux test records it: the output, then the exit status and message of a failure.
  actual=$(printf '%s' "$out" | tr -d '\r')
  if [ $code -ne 0 ]; then
    [ -n "$actual" ] && actual+=$'\n'
    actual+="exit=$code"$'\n'"$(printf '%s' "$err" | tr -d '\r')"
  fi
  actual=${actual//"$corpus_windows\\"/}
  expected=$(cat "$golden")
  if [ "$actual" = "$expected" ]; then
    echo "same      $doc"; same=$((same + 1))
  elif [[ "$doc" =~ \.(doc|xls)$ && "$doc" != *protected* && "$err" == *LibreOffice* ]]; then
    echo "skipped   $doc (needs LibreOffice for Windows: $(printf '%s' "$err" | tr -d '\r' | head -1))"
    skipped=$((skipped + 1))
  else
    echo "DIFFERENT $doc"; diff <(echo "$expected") <(echo "$actual") | head -20 || true
    different=$((different + 1))
  fi
done < "$corpus/corpus.txt"
echo "golden corpus under Wine: $same same, $different different, $skipped need LibreOffice for Windows"
[ $different -eq 0 ] && [ $same -gt 0 ]
