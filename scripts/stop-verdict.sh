# How a run of the program ended, for scripts/run.sh; sourced after common.sh:
#   altivo_stop_verdict <trace file> <exit code> <forced> [<arguments of the run>]
# The trace file holds the program's trace lines since its start; the exit
# code is empty when none was written; forced is 1 when the program had to be
# ended by force. Says what went wrong and returns 1 for a crash line in the
# trace, a forced end or an exit code other than 0; returns 0 for a clean end.
# A forced end reports exit code 0 under Wine, so the code alone tells nothing.
# The uninstall question's "No" (also its window closed) ends with exit code 1,
# which the installer reads as the answer: a clean end of an "uninstall" run.
altivo_stop_verdict() {
    local trace=$1 code=$2 forced=$3 arguments=${4:-} failed=0 crashes
    crashes=$(grep -a 'CRASH ' "$trace" 2>/dev/null || true)
    if [ -n "$crashes" ]; then
        log "Altivo crashed; its crash lines:"
        printf '%s\n' "$crashes" >&2
        failed=1
    fi
    if [ "$forced" = 1 ]; then
        log "Altivo was ended by force: its ordered stop did not finish"
        failed=1
    fi
    if [ -z "$code" ]; then
        log "Altivo.exe left no exit code"
        failed=1
    elif [ "$code" = 1 ] && grep -qi uninstall <<<"$arguments"; then
        log "the uninstall question was answered No"
    elif [ "$code" != 0 ]; then
        log "Altivo.exe ended with exit code $code, not 0"
        failed=1
    fi
    return $failed
}
