#!/usr/bin/env bash
# Sets up everything that is missing, builds the x86_64 programs and runs the
# main program under Wine in the build's drive-safe prefix. Arguments go to
# the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

bash "$here/setup.sh"
bash "$here/build.sh" x86_64
dir="$ALTIVO_BUILD/x86_64"
bash "$here/wine-prefix.sh" "$dir"
source "$here/wine-env.sh" "$dir"
# Without install.cfg the trace log is in the prefix user's temporary folder.
trace=$(ls "$WINEPREFIX"/drive_c/users/*/Temp/ExceptionHandlerDll/trace.log 2>/dev/null | head -n 1 || true)
offset=0
[ -n "$trace" ] && offset=$(stat -c %s "$trace")
status=0
"$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/Altivo.exe" "$@" || status=$?
trace=$(ls "$WINEPREFIX"/drive_c/users/*/Temp/ExceptionHandlerDll/trace.log 2>/dev/null | head -n 1 || true)
if [ -n "$trace" ]; then
    log "trace lines of this run ($trace):"
    tail -c +"$((offset + 1))" "$trace" | tr -d '\r'
fi
"$WINESERVER" -k >/dev/null 2>&1 || true
exit $status
