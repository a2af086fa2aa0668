#!/usr/bin/env bash
# Sets up everything that is missing, builds both targets and runs every
# test of the x86_64 build under Wine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

bash "$here/setup.sh"
bash "$here/build.sh" i686
bash "$here/build.sh" x86_64
bash "$here/check-exports.sh"
bash "$here/check-sources.sh" "$ALTIVO_BUILD/x86_64"
bash "$here/check-installation.sh" "$ALTIVO_BUILD/i686"
bash "$here/check-installation.sh" "$ALTIVO_BUILD/x86_64"
bash "$here/check-native.sh" "$ALTIVO_BUILD/i686" "$ALTIVO_BUILD/x86_64"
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

ctest --test-dir "$dir" -j "${ALTIVO_JOBS:-$(nproc)}" --output-on-failure --timeout 600
