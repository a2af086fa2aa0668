#!/usr/bin/env bash
# Runs the tests of the built x86_64 target under Wine, on a virtual display:
#   run-tests.sh [ctest arguments, e.g. -R 'Suite\.']
# scripts/test.sh builds first and calls it with none: every test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
dir="$ALTIVO_BUILD/x86_64"
bash "$here/wine-prefix.sh" "$dir"

source "$here/wine-env.sh" "$dir"
source "$here/display.sh"
# Tests that open windows need a display for the whole run: a virtual one when
# there is none, started before the run's first Wine process. A wineserver
# left from an earlier run may have started without it, so it is ended first.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
display_pid="$TMPDIR/xvfb-test.pid"
altivo_start_display "$display_pid"
# One persistent, warmed wineserver for the whole run; its stdio must not be
# a pipe that ctest waits on.
"$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- || true
"$WINE64" wineboot >/dev/null 2>&1 </dev/null 9>&- || true
trap '"$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w >/dev/null 2>&1; altivo_stop_display "$display_pid"' EXIT

ctest --test-dir "$dir" -j "${ALTIVO_JOBS:-$(nproc)}" --output-on-failure --timeout 600 "$@"
