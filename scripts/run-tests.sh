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
# Tests that open windows need a display for the whole run, started before the
# run's first Wine process, and one warmed wineserver serves every test.
display_pid="$TMPDIR/xvfb-test.pid"
altivo_fresh_wine_session "$display_pid"
trap 'altivo_end_wine_session "$display_pid"' EXIT
"$WINE64" wineboot >/dev/null 2>&1 </dev/null 9>&- || true

ctest --test-dir "$dir" -j "${ALTIVO_JOBS:-$(nproc)}" --output-on-failure --timeout 600 "$@"
