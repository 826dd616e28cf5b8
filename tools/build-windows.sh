#!/usr/bin/env bash
# Builds the Windows edition of quizhost-grade with Debian's MinGW-w64 into BUILD-FOLDER (default
# build-windows/ in the source tree). The libraries it needs are built once from Debian's own source
# packages, at the versions of the Linux build, into BUILD-FOLDER/deps/prefix and kept there:
# pugixml and libzip through `apt-get source`, googletest from the sources the googletest package
# installs in /usr/src/googletest, zlib from libz-mingw-w64-dev. Nothing else is downloaded.
#   QUIZHOST_JOBS  parallel compile jobs (default 2)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$top/build-windows}" && cd "${1:-$top/build-windows}" && pwd)
jobs=${QUIZHOST_JOBS:-2}
toolchain=$top/cmake/mingw-w64-x86_64.cmake
deps=$build/deps
prefix=$deps/prefix
mkdir -p "$deps/src" "$prefix"

# The Debian source package and version behind an installed binary package.
source_of() { dpkg-query -W -f='${source:Package}=${source:Version}' "$1"; }

# Configures, builds and installs one CMake project for Windows into the prefix, unless the stamp
# for this exact version is there already.
build_dependency() {
  local name=$1 version=$2 source_dir=$3
  shift 3
  local stamp=$prefix/.built-$name-$version
  [ -f "$stamp" ] && return 0
  echo "build-windows: building $name $version for Windows"
  rm -rf "$deps/build-$name"
  cmake -G Ninja -S "$source_dir" -B "$deps/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >/dev/null
  cmake --build "$deps/build-$name" -j"$jobs" >/dev/null
  cmake --install "$deps/build-$name" >/dev/null
  touch "$stamp"
}

# Unpacks a Debian source package (with Debian's patches applied) once; prints its folder.
debian_source() {
  local wanted=$1 package=${1%%=*} version=${1#*=}
  local upstream=${version#*:}
  upstream=${upstream%-*}
  local dir=$deps/src/$package-$upstream
  if [ ! -d "$dir" ]; then
    (cd "$deps/src" && apt-get source -qq "$wanted" >/dev/null 2>&1) || {
      echo "build-windows: cannot fetch the Debian source package $wanted (are the deb-src lists enabled? tools/setup.sh does it)" >&2
      return 1
    }
  fi
  echo "$dir"
}

pugixml=$(source_of libpugixml-dev)
build_dependency pugixml "${pugixml#*=}" "$(debian_source "$pugixml")" -DPUGIXML_BUILD_TESTS=OFF

libzip=$(source_of libzip-dev)
# Encryption through Windows' own cryptography (bcrypt), as the Linux build has it through GnuTLS.
build_dependency libzip "${libzip#*=}-bcrypt" "$(debian_source "$libzip")" \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

googletest=$(dpkg-query -W -f='${Version}' googletest)
build_dependency googletest "$googletest" /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# nlohmann-json is a header-only Debian package: its headers serve the cross build as they are.
mkdir -p "$prefix/include"
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"

# The Windows edition: the grading core, quizhost-grade.exe and the test programs.
generator=()
[ -f "$build/quizhost/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S "$top" -B "$build/quizhost" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQUIZHOST_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DQUIZHOST_GUI=OFF -DQUIZHOST_BENCH=OFF ${QUIZHOST_LINUX_GRADE:+-DQUIZHOST_LINUX_GRADE="$QUIZHOST_LINUX_GRADE"} >/dev/null
cmake --build "$build/quizhost" -j"$jobs"
echo "build-windows: $build/quizhost/tools/quizhost-grade.exe"
