#!/usr/bin/env bash
# Hivetidy on the machine's own places, which no other test touches: the
# Session Manager's BootExecute, System32, the Windows folder and the Task
# Scheduler of a throw-away Wine prefix this script makes and removes. A
# resolve arms the compaction; after Bootcompact's boot (its Mode set as it
# leaves it) and a restart, the first start runs the real follow-up program,
# which marks the boot and removes the entry, then tidies everything away.
# Usage: machine-places.sh <x86_64 build folder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../../scripts/wine-env.sh" "${1:?build folder}"
bin="$altivo_build_dir/bin"
export WINEPREFIX="$altivo_build_dir/tmp/hivetidy-machine-$$"

cleanup() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    rm -rf -- "$WINEPREFIX"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# A prefix of its own, made safe as the shared one: only C:, no link out of it.
"$WINE64" wineboot -i >/dev/null 2>&1 </dev/null || true
"$WINESERVER" -w
for d in $(altivo_foreign_drives); do rm -f "$WINEPREFIX/dosdevices/$d"; done
# Services such as the Task Scheduler start only from the second boot on.
"$WINE64" wineboot >/dev/null 2>&1 </dev/null || true
"$WINESERVER" -w
for d in $(altivo_foreign_drives); do rm -f "$WINEPREFIX/dosdevices/$d"; done
while IFS= read -r link; do
    rm -f -- "$link"
    mkdir -p -- "$link"
done < <(altivo_outside_links)
[ -z "$(altivo_foreign_drives)" ] || fail "a drive besides C: is left"

drive_c="$WINEPREFIX/drive_c"
install="$drive_c/hivetidy"
mkdir -p "$install/modules/Hivetidy" "$install/language" "$install/user"
cp "$bin/hivetidy_host.exe" "$bin/RuVizuva.dll" "$bin/RizoduvavUruziva32.dll" "$install/"
cp "$bin/testdata/Hivetidy/Hivetidy.dll" "$bin/modules/Hivetidy/BootcompactWin7_64.exe" \
    "$bin/modules/Hivetidy/VorEvurezTask.exe" "$install/modules/Hivetidy/"
cp "$bin/fixtures/hivetidy/Texts.ini" "$install/language/"
printf '[install]\r\nUserContentPath=C:\\hivetidy\\user\r\n' >"$install/install.cfg"

session_manager='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager'
"$WINE64" reg add "$session_manager" /v BootExecute /t REG_MULTI_SZ /d 'autocheck autochk *' /f >/dev/null 2>&1

export ALTIVO_HIVETIDY_MACHINE=1
export ALTIVO_HIVETIDY_SETTINGS='Software\AltivoTests\Hivetidy'
export ALTIVO_HIVETIDY_UPDATE='Software\AltivoTests\Update'
host() {
    (cd "$install" && "$WINE64" hivetidy_host.exe "$@" 2>/dev/null </dev/null)
}
boot_execute() {
    "$WINE64" reg query "$session_manager" /v BootExecute 2>/dev/null | tr -d '\r'
}
utf16() {
    python3 -c 'import sys; print(open(sys.argv[1], "rb").read().decode("utf-16"))' "$1"
}
engine_log() {
    cat "$install/user/VorEvurezDll/Log/"*VorEvurezDll.log 2>/dev/null
}

# The resolve, in this boot.
output=$(ALTIVO_HIVETIDY_BOOT=27000000 host resolve check | tr -d '\r')
echo "$output"
grep -q '^details: Restart Windows to finish' <<<"$output" || fail "the resolve did not arm the compaction"
[ "$(grep -c '^details: Restart Windows to finish' <<<"$output")" = 2 ] || fail "the check does not ask for the restart"
session=$(sed -n 's/^LastSessionID=//p' "$install/user/VorEvurezDll/VorEvurezDll.cfg" | tr -d '\r')
[ -n "$session" ] || fail "no session recorded"
config="$drive_c/windows/system32/Bootcompact $session.cfg"
# grep reads whole texts, never a pipe it could close early under pipefail.
list=$(boot_execute)
grep -qF "autocheck autochk *\\0Bootcompact.exe Bootcompact $session.cfg" <<<"$list" || fail "BootExecute: $list"
[ -f "$drive_c/windows/system32/Bootcompact.exe" ] || fail "Bootcompact is not in System32"
[ -f "$config" ] || fail "no configuration file in System32"
[ -f "$drive_c/windows/VorEvurezTask.exe" ] || fail "the follow-up program is not in the Windows folder"
grep -q 'Create monitoring task success "Altivo registry compaction"' <<<"$(engine_log)" || fail "no follow-up job"

# Bootcompact's boots, as it leaves its file: rewritten, measured, waiting for the boot mark.
python3 - "$config" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path, "rb").read().decode("utf-16")
text, count = re.subn(r"^Mode=RegCompact", 'Mode = "BootFailTest"', text, flags=re.M)
assert count == 1, text
open(path, "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
EOF
printf 'boot log\r\n' >"$drive_c/windows/system32/Bootcompact $session.log"

# The first start after the restart.
ALTIVO_HIVETIDY_BOOT=27009999 host check >/dev/null
list=$(boot_execute)
grep -q Bootcompact <<<"$list" && fail "the entry is still there: $list"
grep -qF 'autocheck autochk *' <<<"$list" || fail "the disk check entry went: $list"
kept="$install/user/VorEvurezDll/Log/Bootcompact $session.cfg"
[ -f "$kept" ] || fail "the configuration file is not in Log"
text=$(utf16 "$kept")
grep -q '^Mode *= *"\?BootFailSkip' <<<"$text" || fail "the boot is not marked: $text"
grep -q '^RequestedMode=RegCompact' <<<"$text" || fail "another key changed: $text"
[ -f "$install/user/VorEvurezDll/Log/Bootcompact $session.log" ] || fail "Bootcompact's log is not in Log"
[ ! -e "$config" ] || fail "the configuration file is still in System32"
[ ! -e "$drive_c/windows/VorEvurezTask.exe" ] || fail "the follow-up program is still in the Windows folder"
grep -q 'Success: delete monitoring task "Altivo registry compaction"' <<<"$(engine_log)" || fail "the job was not deleted"
echo "1 passed, 0 failed"
