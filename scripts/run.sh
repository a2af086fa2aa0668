#!/usr/bin/env bash
# Sets up what is missing, builds the product installation (the deliverables
# only) and starts Altivo.exe from it under Wine, in the build's drive-safe
# prefix, on a virtual display when there is none:
#   bash scripts/run.sh [arguments]   start with the program's own arguments:
#                                     none, scan:<module>, scanall, delay:<ms>, -task,
#                                     uninstall, /register, /unregister
#   bash scripts/run.sh --stop        close the program, show its stop's lines, end Wine;
#                                     fails when it crashed, had to be ended by force
#                                     or ended with an exit code other than 0
# A normal start (and "uninstall", which asks a question) is left running with
# a screenshot of the screen; /register and /unregister run to their end.
# While one runs, a second run.sh starts the program again in the same Wine
# session, so the program's own single-instance rule answers.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
source "$here/pictures.sh"
source "$here/stop-verdict.sh"
dir="$ALTIVO_BUILD/x86_64"
state="$dir/run"
program="$dir/installation/Altivo.exe"
screens="$ALTIVO_BUILD/screens"
start_seconds=120
stop_seconds=60

# The trace log lies in the user content folder that the installation's install.cfg names.
trace_log() {
    printf '%s' "$WINEPREFIX/drive_c/ProgramData/Corvanti/Altivo/ExceptionHandlerDll/trace.log"
}

trace_size() {
    local log
    log=$(trace_log)
    if [ -f "$log" ]; then stat -c %s "$log"; else echo 0; fi
}

new_trace_lines() { # <offset>
    local log
    log=$(trace_log)
    [ -f "$log" ] && tail -c +"$(($1 + 1))" "$log" | tr -d '\r'
    return 0
}

# Pids of the Altivo.exe processes of this build's prefix.
altivo_pids() {
    local pid
    for pid in $(pgrep -x 'Altivo.exe' 2>/dev/null || true); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}

altivo_runs() { [ -n "$(altivo_pids)" ]; }

# Waits up to <seconds> of clock time for a trace line or for the program to end.
wait_for() { # <offset> <pattern> <seconds>
    local deadline=$((SECONDS + $3))
    while [ $SECONDS -lt $deadline ]; do
        new_trace_lines "$1" | grep -q -- "$2" && return 0
        [ -f "$state/exit-code" ] && return 1
        sleep 0.2
    done
    return 1
}

# 0 once the program ended, 1 when the time ran out, 2 when a crash line came
# after <offset>: Wine's crash dialog then holds the program until it is ended.
wait_for_end() { # <seconds> <offset>
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt $deadline ]; do
        altivo_runs || return 0
        new_trace_lines "$2" | grep -q 'CRASH ' && return 2
        sleep 0.2
    done
    return 1
}

screenshot() { # <name> [window id]
    if ! command -v import >/dev/null; then
        log "no screenshot: ImageMagick's import is missing (scripts/setup.sh installs it)"
        return 0
    fi
    photograph "$screens/$1.png" "${2:-root}" || true
}

exit_code_line() {
    if [ -f "$state/exit-code" ]; then
        log "Altivo.exe ended with exit code $(cat "$state/exit-code")"
    fi
}

# Ends the session's Wine and display and forgets it.
end_session() {
    altivo_end_wine_session "$state/xvfb.pid" || true
    rm -rf "$state"
}

wine_session() {
    source "$here/wine-env.sh" "$dir"
    source "$here/display.sh"
}

# The trace lines since the program's start, into a file for the verdict.
run_trace() { # <file>
    local start=0
    [ -f "$state/trace-offset" ] && start=$(cat "$state/trace-offset")
    new_trace_lines "$start" >"$1"
}

# Prints the exit code, judges the run, ends the session; returns the verdict.
finish_run() { # <forced>
    exit_code_line
    local trace rc=0
    trace=$(mktemp)
    run_trace "$trace"
    altivo_stop_verdict "$trace" "$(cat "$state/exit-code" 2>/dev/null)" "$1" \
        "$(cat "$state/arguments" 2>/dev/null)" || rc=1
    rm -f "$trace"
    end_session
    return $rc
}

stop() {
    if [ ! -d "$state" ]; then
        log "Altivo is not running from scripts/run.sh"
        return 0
    fi
    wine_session
    if ! altivo_runs; then
        log "Altivo no longer runs"
        finish_run 0
        return
    fi
    export DISPLAY
    DISPLAY=$(cat "$state/display")
    local offset forced=0 ended=0
    offset=$(trace_size)
    # Without /f the close request goes to the program's windows: the ordered stop runs.
    "$WINE64" taskkill /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
    wait_for_end "$stop_seconds" "$offset" || ended=$?
    case $ended in
        0) log "Altivo stopped; its trace lines:" ;;
        2) log "Altivo crashed while it stopped; ending it; trace lines so far:" ;;
        *) log "Altivo did not stop within $stop_seconds s; ending it; trace lines so far:" ;;
    esac
    if [ "$ended" != 0 ]; then
        forced=1
        "$WINE64" taskkill /f /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
    fi
    new_trace_lines "$offset"
    # The background job writes the exit code as the program ends.
    local deadline=$((SECONDS + 5))
    while [ ! -f "$state/exit-code" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    finish_run "$forced"
}

# Starts the program in the background; its exit code lands in $state/exit-code.
start_program() {
    rm -f "$state/exit-code"
    (
        rc=0
        "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$program" "$@" || rc=$?
        echo "$rc" >"$state/exit-code"
    ) >"$state/output.txt" 2>&1 </dev/null 9>&- &
    program_job=$!
}

if [ "${1:-}" = "--stop" ]; then
    stop
    exit
fi

bash "$here/setup.sh"
log "building the product installation"
bash "$here/build.sh" x86_64 altivo_installation
bash "$here/wine-prefix.sh" "$dir"
wine_session

if [ -d "$state" ] && ! altivo_runs; then
    log "the Altivo that scripts/run.sh started no longer runs; starting afresh"
    exit_code_line
    end_session
fi

offset=$(trace_size)
if [ -d "$state" ]; then
    # A second start, as the user would make it: the program's own rule answers.
    export DISPLAY
    DISPLAY=$(cat "$state/display")
    log "Altivo already runs on display $DISPLAY; starting Altivo.exe $* again"
    rc=0
    "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$program" "$@" >/dev/null 2>&1 </dev/null 9>&- || rc=$?
    new_trace_lines "$offset"
    log "the second Altivo.exe ended with exit code $rc"
    exit 0
fi

mkdir -p "$state"
echo "$offset" >"$state/trace-offset"
printf '%s\n' "$*" >"$state/arguments"
# One wineserver serves either windows on a display or none: start afresh.
altivo_fresh_wine_session "$state/xvfb.pid"
if [ -z "${DISPLAY:-}" ]; then
    log "no display and no Xvfb: Altivo cannot show its window"
    end_session
    exit 1
fi
echo "$DISPLAY" >"$state/display"

log "starting $(basename "$program") $* from $dir/installation (C:\\Program Files\\Altivo) on display $DISPLAY"
case "${1:-}" in
    /register | -register | /unregister | -unregister)
        start_program "$@"
        # Only the program: the display is a background job of this shell too.
        wait "$program_job" || true
        new_trace_lines "$offset"
        rc=$(cat "$state/exit-code" 2>/dev/null || echo 1)
        finish_run 0 || [ "$rc" != 0 ] || rc=1
        exit "$rc"
        ;;
esac

start_program "$@"
# The first start's settings wizard comes before the main window; the
# uninstall question is the system's message box, shown after its line.
shown="FIRST PAINT DONE\|Show uninstalldialog\."
if wait_for "$offset" "$shown" "$start_seconds"; then
    log "trace lines of the start ($(trace_log)):"
    new_trace_lines "$offset"
    screenshot altivo
    # The main window alone, as the user sees it, once it is painted; not
    # while the first start's wizard stands over it, which a picture of one
    # window shows as a black hole.
    if new_trace_lines "$offset" | grep -q "DLG ### FIRST PAINT DONE" &&
        ! new_trace_lines "$offset" | grep -q "SETTINGSWIZARD - FIRST PAINT DONE"; then
        window=$(window_of altivo.exe)
        [ -n "$window" ] && screenshot altivo-main-window "$window"
    fi
    log "Altivo runs on display $DISPLAY; stop it with: bash scripts/run.sh --stop"
    exit 0
fi

if [ -f "$state/exit-code" ]; then
    log "Altivo.exe ended before it showed a window; its trace lines:"
    new_trace_lines "$offset"
    rc=$(cat "$state/exit-code")
    finish_run 0 || [ "$rc" != 0 ] || rc=1
    exit "$rc"
fi
log "Altivo did not show its window within $start_seconds s; trace lines so far:"
new_trace_lines "$offset"
stop
exit 1
