#!/usr/bin/env bash
# Builds the x86_64 target and runs one timing program of bench/ under Wine,
# in the build's safe prefix: bench.sh <name>. It prints its own time, the
# raw baseline's, measured in the same run, and their ratio.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
name=${1:?name of a bench/ program}
[ -d "$ALTIVO_ROOT/bench/$name" ] || { log "no bench/$name"; exit 2; }

bash "$here/build.sh" x86_64
dir="$ALTIVO_BUILD/x86_64"
bash "$here/wine-prefix.sh" "$dir"
source "$here/wine-env.sh" "$dir"
source "$here/display.sh"
# A program that opens windows (the tray program) needs a display from the
# run's first Wine process on, as in scripts/run-tests.sh.
display_pid="$TMPDIR/xvfb-bench.pid"
altivo_fresh_wine_session "$display_pid"
trap 'altivo_end_wine_session "$display_pid"' EXIT
"$WINE64" wineboot >/dev/null 2>&1 </dev/null 9>&- || true
bash "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/${name}_bench.exe"
