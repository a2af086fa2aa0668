#!/usr/bin/env bash
# Configures and builds one architecture: build.sh x86_64|i686 [build targets, default all]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
arch=${1:?x86_64 or i686}
shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
dir="$ALTIVO_BUILD/$arch"
# Only the x86_64 build runs tests; the i686 build makes what ships, whose
# exports and imports the checks of scripts/test.sh read.
tests=ON
[ "$arch" = i686 ] && tests=OFF
if [ ! -f "$dir/build.ninja" ] || ! grep -qx "ALTIVO_TESTS:BOOL=$tests" "$dir/CMakeCache.txt"; then
    cmake -S "$ALTIVO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALTIVO_TESTS=$tests \
        -DCMAKE_TOOLCHAIN_FILE="$ALTIVO_ROOT/cmake/toolchain-$arch.cmake" -DALTIVO_DEPS="$ALTIVO_DEPS" >/dev/null
fi
jobs=${ALTIVO_JOBS:-$(nproc)}
cmake --build "$dir" -j "$jobs" "${targets[@]}"
