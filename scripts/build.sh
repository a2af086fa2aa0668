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
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ALTIVO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$ALTIVO_ROOT/cmake/toolchain-$arch.cmake" -DALTIVO_DEPS="$ALTIVO_DEPS" >/dev/null
fi
jobs=${ALTIVO_JOBS:-$(nproc)}
cmake --build "$dir" -j "$jobs" "${targets[@]}"
