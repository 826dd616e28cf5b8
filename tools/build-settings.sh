# The one build of both README commands (sourced by tools/test.sh and tools/run-demo.sh), so that
# either after the other rebuilds nothing: Ninja for a new build folder (an existing one keeps its
# generator), a unity build, optimised as released but without debugging information.
#   configure_build SOURCE BUILD
configure_build() {
  local source=$1 build=$2 home=""
  if [ -f "$build/CMakeCache.txt" ]; then
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    # A build folder copied along with the source tree still names the tree it was made for, and
    # CMake refuses it. What it holds is of no use here: it is configured afresh.
    if [ -n "$home" ] && [ "$(cd "$home" 2>/dev/null && pwd -P)" != "$(cd "$source" && pwd -P)" ]; then
      echo "build: $build was made for the source folder $home; configuring it afresh for $source"
      rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    fi
  fi
  local generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake "${generator[@]}" -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_UNITY_BUILD=ON -DQUIZHOST_BENCH=OFF >/dev/null
}
