#!/usr/bin/env bash
# Makes the release archive of the Windows edition: quizhost-grade.exe (linked statically: the C++
# runtime, winpthread, zlib, libzip and pugixml are inside it, so no DLL goes beside it) with its
# licence notes and a short read-me, as BUILD-FOLDER/quizhost-grade-windows-VERSION.zip.
#   package-windows.sh [BUILD-FOLDER]   (default build-windows/, as made by tools/build-windows.sh)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build-windows}" && pwd)
exe=$build/quizhost/tools/quizhost-grade.exe
[ -f "$exe" ] || { echo "package-windows: $exe is missing; run tools/build-windows.sh first" >&2; exit 1; }
# The .exe must need nothing but Windows' own DLLs.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll|user32.dll|advapi32.dll|bcrypt.dll|shell32.dll|shlwapi.dll|ole32.dll|oleaut32.dll|msvcrt.dll|ws2_32.dll|api-ms-win-*) ;;
    *) echo "package-windows: quizhost-grade.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
  esac
done
version=$(sed -n 's/^project(quizhost VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
stage=$build/package/quizhost-grade-$version
rm -rf "$build/package" && mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/quizhost-grade.exe" "$exe"
cat > "$stage/README.txt" <<TEXT
quizhost-grade $version for Windows (64-bit)

The command-line grading tool of quizhost: grade word|excel|windows, inspect, check, criteria and
batch, with the same output and exit codes as on Linux. It reads .docx and .xlsx itself; legacy .doc
and .xls are converted by LibreOffice for Windows where it is installed (soffice.exe on PATH or in
its default folder). Run "quizhost-grade.exe" without arguments for its usage.

Built with MinGW-w64 and linked statically with the GCC runtime (GPL with the runtime library
exception), MinGW-w64's winpthread (MIT), zlib (zlib licence), libzip (BSD-3-Clause) and pugixml
(MIT).
TEXT
sed -i 's/$/\r/' "$stage/README.txt"
archive=$build/quizhost-grade-windows-$version.zip
rm -f "$archive"
(cd "$build/package" && cmake -E tar cf "$archive" --format=zip "quizhost-grade-$version")
echo "package-windows: $archive ($(stat -c %s "$archive") bytes)"
