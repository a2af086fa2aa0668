#!/usr/bin/env bash
# Runs .ci/run as CI does, in a fresh clone of this checkout's HEAD, and prints
# what it cost: wall time, CPU time (user + system), the sum of the tests' own
# durations and the ten slowest tests.
#   ci-budget.sh [--cold] [--cores LIST]
#     --cold        no compiler cache (what a machine that never built these sources pays)
#     --cores LIST  run on those cores only (taskset -c LIST), with as many jobs as cores
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

cold=0
cores=
while [ $# -gt 0 ]; do
    case "$1" in
        --cold) cold=1 ;;
        --cores) cores=${2:?a core list, e.g. 0,1}; shift ;;
        *) echo "usage: ci-budget.sh [--cold] [--cores LIST]" >&2; exit 2 ;;
    esac
    shift
done

work=$(mktemp -d "${TMPDIR:-/tmp}/altivo-ci-budget.XXXXXX")
clone="$work/clone"
git clone -q --no-hardlinks "$ALTIVO_ROOT" "$clone"
log "clone of $(git -C "$clone" rev-parse --short HEAD) in $clone"

runner=()
if [ -n "$cores" ]; then
    runner=(taskset -c "$cores")
    export ALTIVO_JOBS=$(($(tr ',' '\n' <<<"$cores" | wc -l)))
fi
[ $cold = 1 ] && export CCACHE_DISABLE=1
# The clone's own build folder and a clean environment, as CI has them.
unset ALTIVO_BUILD

output="$work/ci.log"
timing="$work/time.txt"
set +e
(cd "$clone" && CI=true /usr/bin/time -v -o "$timing" "${runner[@]}" bash .ci/run) >"$output" 2>&1 </dev/null
rc=$?
set -e

wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$timing")
user=$(awk -F': ' '/User time/ {print $2}' "$timing")
system=$(awk -F': ' '/System time/ {print $2}' "$timing")
# ctest's result lines: "n/N Test #k: name .....   Passed   12.34 sec"
durations=$(grep -oE 'Test +#[0-9]+: [^ ]+ .* [0-9.]+ sec' "$output" | awk '{print $(NF-1), $3}' || true)

echo "ci-budget: .ci/run exited with $rc (its output: $output)"
echo "ci-budget: cores: ${cores:-all $(nproc)}, compiler cache: $([ $cold = 1 ] && echo off || echo on), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ci-budget: wall $wall"
awk -v u="$user" -v s="$system" 'BEGIN { printf "ci-budget: CPU %.1f minutes (user %.0f s + system %.0f s)\n", (u + s) / 60, u, s }'
awk '{ sum += $1 } END { printf "ci-budget: tests %d, their durations add up to %.1f minutes\n", NR, sum / 60 }' <<<"$durations"
echo "ci-budget: the ten slowest tests (seconds):"
sort -rn <<<"$durations" | head -n 10 | sed 's/^/    /'
exit $rc
