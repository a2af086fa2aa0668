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
jobs=${ALTIVO_JOBS:-$(nproc)}
# Precompiled headers pay where few compilers run at once: each compile maps
# the large compiled header, which costs more than the parsing it saves once
# many run side by side (measured on 80 of our files, with a header that also
# held the standard strings and GoogleTest: 2 jobs 36 % less wall time, 4 jobs
# 20 % less, 8 jobs 35 % more). Chosen when a build folder is configured;
# ALTIVO_PCH=ON or OFF chooses it.
pch=${ALTIVO_PCH:-$([ "$jobs" -le 4 ] && echo ON || echo OFF)}
if [ ! -f "$dir/build.ninja" ] || ! grep -qx "ALTIVO_TESTS:BOOL=$tests" "$dir/CMakeCache.txt" ||
    { [ -n "${ALTIVO_PCH:-}" ] && ! grep -qx "ALTIVO_PCH:BOOL=$pch" "$dir/CMakeCache.txt"; }; then
    cmake -S "$ALTIVO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALTIVO_TESTS=$tests -DALTIVO_PCH=$pch \
        -DCMAKE_TOOLCHAIN_FILE="$ALTIVO_ROOT/cmake/toolchain-$arch.cmake" -DALTIVO_DEPS="$ALTIVO_DEPS" >/dev/null
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
