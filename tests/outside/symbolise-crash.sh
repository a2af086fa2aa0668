#!/usr/bin/env bash
# A crash line written by a stripped test program is turned back into the
# function it names, from the symbols the build kept:
#   symbolise-crash.sh <x86_64 build folder>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
if x86_64-w64-mingw32-objdump -h "$build/bin/outside_tests.exe" | grep -q '\.debug_'; then
    echo "outside_tests.exe still carries its debug information" >&2
    exit 1
fi
output=$(bash "$root/cmake/wine-run.sh" "$build" "$build/bin/outside_tests.exe" \
    --gtest_filter=CrashHandler.TheCrashLineNamesTheModuleAndTheOffsetInIt)
place=$(sed -n 's/^crash place: //p' <<<"$output" | tr -d '\r')
if [ -z "$place" ]; then
    printf '%s\n' "$output" >&2
    echo "the test printed no crash place" >&2
    exit 1
fi
symbolised=$(bash "$root/scripts/symbolise.sh" "$build" "$place")
printf '%s\n' "$symbolised"
grep -q "KnownCrashSite" <<<"$symbolised" && grep -q "CrashPlaceTest.cpp:" <<<"$symbolised"
