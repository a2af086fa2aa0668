# A virtual X display for Wine's windows; sourced. Wine decides at the start of
# a wineserver whether it has a display, so the display must exist before the
# first Wine process of a prefix's run, and one wineserver never serves both
# headless and X programs.
#   altivo_start_display <pid file>   starts Xvfb when DISPLAY is unset; exports DISPLAY
#   altivo_stop_display <pid file>    stops the Xvfb that the pid file names
#   altivo_fresh_wine_session <pid file>  ends the prefix's wineserver, starts the display, then
#                                     one persistent wineserver (wine-env.sh sourced first)
#   altivo_end_wine_session <pid file>    ends the wineserver and the display again
# The display and the wineserver serve every Wine process of the run, one
# request at a time: on a machine whose cores are all busy, a server that waits
# for its turn makes every window and every registry call of every test wait.
# They run before the other processes where the system lets us (as root);
# elsewhere at the usual priority.
altivo_server_priority() {
    if nice -n -10 true 2>/dev/null; then
        nice -n -10 "$@"
    else
        "$@"
    fi
}

altivo_start_display() {
    local pidfile=$1
    if [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    if ! command -v Xvfb >/dev/null; then
        log "no Xvfb: windows cannot be shown, their tests are skipped"
        return 0
    fi
    local numberfile
    numberfile=$(mktemp)
    # Xvfb picks a free display number itself and writes it to the descriptor.
    # Started directly (nice executes it in its own process), so that $! is
    # Xvfb itself: the pid of a function run in the background is a subshell,
    # whose end leaves the display running.
    local priority=()
    if nice -n -10 true 2>/dev/null; then
        priority=(nice -n -10)
    fi
    "${priority[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 </dev/null 9>&- &
    local pid=$!
    local tries=0
    while [ ! -s "$numberfile" ] && [ $tries -lt 100 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    local number
    number=$(tr -d '[:space:]' <"$numberfile")
    rm -f "$numberfile"
    if [ -z "$number" ]; then
        kill "$pid" 2>/dev/null || true
        log "Xvfb did not start: windows cannot be shown, their tests are skipped"
        return 0
    fi
    echo "$pid" >"$pidfile"
    export DISPLAY=":$number"
}

altivo_stop_display() {
    local pidfile=$1
    [ -f "$pidfile" ] || return 0
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
}

# One wineserver serves either windows on a display or none, so an earlier one
# is ended before the display starts. The persistent server's stdio must not be
# a pipe that a caller such as ctest waits on.
altivo_fresh_wine_session() {
    local pidfile=$1
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    altivo_start_display "$pidfile"
    altivo_server_priority "$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- || true
}

altivo_end_wine_session() {
    local pidfile=$1
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
    altivo_stop_display "$pidfile"
}
