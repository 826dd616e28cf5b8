#!/usr/bin/env bash
# Runs `grade excel` and `inspect` on each workbook of make_format_documents.py's budget set and
# prints wall time, peak memory, exit status and the bytes inspect wrote.
#   bench/format_budgets.sh QUIZHOST_GRADE [FOLDER]
set -euo pipefail
tool="$1"
here=$(cd "$(dirname "$0")" && pwd)
folder="${2:-$(mktemp -d)}"
[ -e "$folder/merged_300k.xlsx" ] || /usr/bin/python3 "$here/make_format_documents.py" budget "$folder"
printf '[score]\nall_score=1\ncontent_content=1\n[items]\ncontent=1\n[content]\nstart=1\nend=2000\ncol_start=1\ncol_end=10\n' \
  > "$folder/criteria.ini"
printf '%-30s %-8s %8s %8s %10s %6s %12s\n' workbook command seconds cpu_s peak_KB exit output_B
for book in "$folder"/*.xlsx; do
  for command in grade inspect; do
    if [ "$command" = grade ]; then args=(grade excel "$book" "$folder/criteria.ini"); else args=(inspect "$book"); fi
    status=0
    /usr/bin/time -f '%e %U %S %M' -o "$folder/time" "$tool" "${args[@]}" > "$folder/out" 2> /dev/null || status=$?
    read -r seconds user sys kb < <(tail -1 "$folder/time")
    printf '%-30s %-8s %8s %8s %10s %6s %12s\n' "$(basename "$book")" "$command" "$seconds" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$kb" "$status" \
      "$(stat -c %s "$folder/out")"
  done
done
