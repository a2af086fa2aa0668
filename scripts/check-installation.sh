#!/usr/bin/env bash
# The product installation holds exactly what ships: no test program, probe,
# double or test data. Compares its file list with tests/golden/installation.txt.
#   check-installation.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
installation="$(altivo_absolute "${1:?build folder}")/installation"
expected="$ALTIVO_ROOT/tests/golden/installation.txt"
actual=$(cd "$installation" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
    log "the installation in $installation differs from $expected"
    exit 1
fi
# What ships carries code alone: its debug information and symbol table stay in
# the build's symbols folder. Each binary is read by the objdump of its own
# machine type, as the i686 installation ships 64-bit boot programs; a binary
# that none can read fails the check, for what is not read is not known stripped.
pe_triplet() {
    local file=$1 offset machine
    [ "$(od -An -tx1 -N2 "$file" 2>/dev/null | tr -d ' \n')" = 4d5a ] || return 0
    offset=$(od -An -tu4 -j60 -N4 "$file" 2>/dev/null | tr -d ' ')
    [ -n "$offset" ] && [ "$(od -An -tx1 -j"$offset" -N4 "$file" 2>/dev/null | tr -d ' \n')" = 50450000 ] || return 0
    machine=$(od -An -tx1 -j$((offset + 4)) -N2 "$file" 2>/dev/null | tr -d ' \n')
    case "$machine" in
    4c01) echo i686-w64-mingw32 ;;
    6486) echo x86_64-w64-mingw32 ;;
    esac
}
carrying=()
unreadable=()
while IFS= read -r file; do
    triplet=$(pe_triplet "$installation/$file")
    if [ -z "$triplet" ] || ! headers=$("$triplet-objdump" -f -h "$installation/$file" 2>&1); then
        unreadable+=("$file")
    elif grep -q '\.debug_\|HAS_SYMS' <<<"$headers"; then
        carrying+=("$file")
    fi
done < <(grep -iE '\.(exe|dll)$' <<<"$actual")
if [ ${#unreadable[@]} -gt 0 ]; then
    log "these shipped binaries cannot be read as Windows programs or DLLs: ${unreadable[*]}"
fi
if [ ${#carrying[@]} -gt 0 ]; then
    log "these shipped binaries carry debug information or a symbol table: ${carrying[*]}"
fi
[ ${#unreadable[@]} -eq 0 ] && [ ${#carrying[@]} -eq 0 ] || exit 1
log "installation: $(printf '%s\n' "$actual" | wc -l) files, as expected, none with debug information or symbols"
