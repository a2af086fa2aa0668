#!/usr/bin/env bash
# The verdict scripts/run.sh gives on a run once it ended: a crash line in the
# trace, a forced end, a missing or non-zero exit code each fail it, whatever
# the others say; only a clean end with exit code 0 passes.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
log() { printf '%s\n' "$*" >&2; }
source "$top/scripts/stop-verdict.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clean='2024/05/01 10:00:00.001 0020:0024 L03 DLG ### Products stopped
2024/05/01 10:00:00.002 0020:0024 L03 EXE ### Destroy machine
2024/05/01 10:00:00.003 0020:0024 L03 EXE ### Unregister done'
crash='2024/05/01 10:00:00.002 0020:0024 L03 EXE ### Destroy machine
2024/05/01 10:00:00.003 0020:0024 L03 CRASH in process: exception 0xC0000005 at 0000000140008 (Altivo.exe+0x82d2)'
# A module's text that names a crash is no crash line.
mention='2024/05/01 10:00:00.001 0020:0024 L12 Softrefresh ## offer CRASHPAD 2.1 read'

failures=0
# trace | exit code | forced | arguments of the run | expected status | words the verdict must say (- none)
while IFS='|' read -r trace code forced arguments expected says; do
    [ -z "$trace" ] && continue
    printf '%s\n' "${!trace}" >"$work/trace"
    status=0
    said=$(altivo_stop_verdict "$work/trace" "$code" "$forced" "$arguments" 2>&1) || status=$?
    if [ "$status" != "$expected" ] || { [ "$says" != - ] && ! grep -q -- "$says" <<<"$said"; }; then
        echo "FAILED: trace=$trace code='$code' forced=$forced: status $status, want $expected; said: $said"
        failures=$((failures + 1))
    fi
done <<'EOF'
clean|0|0||0|-
mention|0|0||0|-
crash|0|0||1|crashed
crash|0|1||1|crashed
clean|0|1||1|by force
clean|1|0||1|exit code 1
clean||0||1|no exit code
crash|3|1||1|exit code 3
clean|1|0|uninstall|0|answered No
clean|0|0|uninstall|0|-
clean|2|0|uninstall|1|exit code 2
crash|1|0|uninstall|1|crashed
clean|1|0|scan:Junksweep|1|exit code 1
EOF
# A clean end says nothing.
printf '%s\n' "$clean" >"$work/trace"
said=$(altivo_stop_verdict "$work/trace" 0 0 2>&1)
if [ -n "$said" ]; then
    echo "FAILED: a clean end said: $said"
    failures=$((failures + 1))
fi
if [ $failures -gt 0 ]; then
    exit 1
fi
echo "stop verdict: all cases as expected"
