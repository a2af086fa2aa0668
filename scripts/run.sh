#!/usr/bin/env bash
# Sets up everything that is missing, builds the x86_64 programs and starts
# the main program Altivo.exe under Wine in the build's drive-safe prefix, on
# a virtual display when there is none. It shows the trace-log lines of the
# start and leaves the program running:
#   bash scripts/run.sh [arguments]   start (default argument: scan:Sample)
#   bash scripts/run.sh --stop        close its window, show the stop's lines, end Wine
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
dir="$ALTIVO_BUILD/x86_64"
state="$dir/run"

wait_for_line() { # <offset> <text> <seconds>
    local tries=$(($3 * 10))
    while [ $tries -gt 0 ]; do
        new_trace_lines "$1" | grep -q -- "$2" && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# The trace log of a program without install.cfg: in the prefix user's temporary folder.
trace_log() {
    ls "$WINEPREFIX"/drive_c/users/*/Temp/ExceptionHandlerDll/trace.log 2>/dev/null | head -n 1
}

new_trace_lines() { # <offset>
    local log
    log=$(trace_log)
    [ -n "$log" ] && tail -c +"$(($1 + 1))" "$log" | tr -d '\r'
    return 0
}

trace_size() {
    local log
    log=$(trace_log)
    if [ -n "$log" ]; then stat -c %s "$log"; else echo 0; fi
}

stop() {
    if [ ! -f "$state/display" ]; then
        log "Altivo is not running from scripts/run.sh"
        return 0
    fi
    source "$here/wine-env.sh" "$dir"
    source "$here/display.sh"
    export DISPLAY
    DISPLAY=$(cat "$state/display")
    local offset
    offset=$(trace_size)
    # Without /f the close request goes to the program's windows: the ordered stop runs.
    "$WINE64" taskkill /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
    if wait_for_line "$offset" "EXE ### Unregister done" 60; then
        log "Altivo stopped; its trace lines:"
    else
        log "Altivo did not stop in time; ending Wine; trace lines so far:"
    fi
    new_trace_lines "$offset"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    altivo_stop_display "$state/xvfb.pid"
    rm -rf "$state"
}

if [ "${1:-}" = "--stop" ]; then
    stop
    exit 0
fi

if [ -f "$state/display" ]; then
    log "Altivo already runs on display $(cat "$state/display"); stop it with: bash scripts/run.sh --stop"
    exit 1
fi

bash "$here/setup.sh"
bash "$here/build.sh" x86_64
bash "$here/wine-prefix.sh" "$dir"
source "$here/wine-env.sh" "$dir"
source "$here/display.sh"
mkdir -p "$state"

# One wineserver serves either windows on a display or none: start afresh.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
altivo_start_display "$state/xvfb.pid"
if [ -z "${DISPLAY:-}" ]; then
    log "no display and no Xvfb: Altivo cannot show its window"
    rm -rf "$state"
    exit 1
fi
echo "$DISPLAY" >"$state/display"
"$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- || true

[ $# -gt 0 ] || set -- "scan:Sample"
offset=$(trace_size)
log "starting Altivo.exe $* on display $DISPLAY"
"$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/Altivo.exe" "$@" >"$state/output.txt" 2>&1 </dev/null 9>&- &

if wait_for_line "$offset" "DLG ### INIT DONE\|EXE ### Unregister done\|EXE ### Another instance" 120; then
    sleep 1
    log "trace lines of the start ($(trace_log)):"
    new_trace_lines "$offset"
    if command -v import >/dev/null; then
        import -display "$DISPLAY" -window root "$state/screen.png" 2>/dev/null && log "screenshot: $state/screen.png"
    fi
    log "Altivo runs on display $DISPLAY; stop it with: bash scripts/run.sh --stop"
else
    log "Altivo did not show its window; trace lines so far:"
    new_trace_lines "$offset"
    stop
    exit 1
fi
