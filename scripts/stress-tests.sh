#!/usr/bin/env bash
# Runs the whole test run of a built x86_64 tree several times in a row with a
# CPU load of twice the cores beside it, and tells for each test program how
# many runs it failed. A test that fails one run in several is found here, not
# by CI on someone else's machine.
#   stress-tests.sh [RUNS, default 5] [ctest arguments, e.g. -R NAME]
# The load is started before the first run and ended after the last one (or
# when the script is interrupted). Each run's output is kept in
# $ALTIVO_BUILD/x86_64/stress/. Exits 0 only when no run failed a test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

runs=${1:-5}
shift || true
case "$runs" in
    '' | *[!0-9]*) echo "usage: stress-tests.sh [RUNS] [ctest arguments]" >&2; exit 2 ;;
esac
dir="$ALTIVO_BUILD/x86_64"
if [ ! -f "$dir/CTestTestfile.cmake" ]; then
    echo "stress-tests: no built tests in $dir (run scripts/build.sh x86_64 first)" >&2
    exit 2
fi
out="$dir/stress"
rm -rf "$out"
mkdir -p "$out"

cores=$(nproc)
burners=$((2 * cores))
pids=()
end_load() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
trap end_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$burners"); do
    # A busy loop of the shell's own: no output, no file, ended by the trap.
    sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 9>&- &
    pids+=($!)
done
log "load: $burners busy loops beside the runs ($cores cores)"

# Waits of the tests that took long, each written down by the test support.
waits="$dir/wineprefix/drive_c/slow-waits.log"
declare -A failures=()
failed_runs=0
for run in $(seq "$runs"); do
    log "run $run of $runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
    started=$(date +%s)
    rm -f "$waits"
    rc=0
    bash "$here/run-tests.sh" "$@" >"$out/run-$run.log" 2>&1 </dev/null || rc=$?
    seconds=$(($(date +%s) - started))
    [ -f "$waits" ] && mv "$waits" "$out/slow-waits-$run.log"
    # ctest names every test that did not pass here, one "number:name" a line.
    list="$dir/Testing/Temporary/LastTestsFailed.log"
    failed=()
    if [ $rc -ne 0 ] && [ -f "$list" ]; then
        mapfile -t failed < <(cut -d: -f2- "$list")
    fi
    if [ $rc -ne 0 ] && [ ${#failed[@]} -eq 0 ]; then
        # The run itself broke (set-up, Wine, the display): a failure of its own.
        failed=("(the run: exit $rc)")
    fi
    if [ ${#failed[@]} -gt 0 ]; then
        failed_runs=$((failed_runs + 1))
        declare -A seen=()
        for test in "${failed[@]}"; do
            # A program's shards and the cases it runs alone count as the program.
            program=${test%%[/:]*}
            [ -n "${seen[$program]:-}" ] && continue
            seen[$program]=1
            failures[$program]=$((${failures[$program]:-0} + 1))
        done
        unset seen
        log "run $run failed after $seconds s: ${failed[*]} (output: $out/run-$run.log)"
        grep -E '^\[  FAILED  \]|Failure$|TIMEOUT|Timeout' "$out/run-$run.log" | head -n 20 >&2 || true
    else
        log "run $run passed in $seconds s"
    fi
done
end_load

echo "stress-tests: $runs runs with $burners busy loops on $cores cores; runs that failed: $failed_runs"
echo "stress-tests: the slowest waits of the tests (each bounded by the hang guard):"
cat "$out"/slow-waits-*.log 2>/dev/null | tr -d '\r' | sort -rn | head -n 10 | sed 's/^/    /' || true
if [ ${#failures[@]} -eq 0 ]; then
    echo "stress-tests: no test program failed"
    exit 0
fi
echo "stress-tests: runs failed, by test program:"
for program in "${!failures[@]}"; do
    printf '    %-40s %d of %d\n' "$program" "${failures[$program]}" "$runs"
done | sort
exit 1
