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
"$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- || true
"$WINE64" wineboot >/dev/null 2>&1 </dev/null 9>&- || true
bash "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/${name}_bench.exe"
