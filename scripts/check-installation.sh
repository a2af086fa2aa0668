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
# the build's symbols folder.
triplet=x86_64-w64-mingw32
[[ "$installation" == */i686/* ]] && triplet=i686-w64-mingw32
carrying=()
while IFS= read -r file; do
    "$triplet-objdump" -f -h "$installation/$file" 2>/dev/null | grep -q '\.debug_\|HAS_SYMS' && carrying+=("$file")
done < <(grep -iE '\.(exe|dll)$' <<<"$actual")
if [ ${#carrying[@]} -gt 0 ]; then
    log "these shipped binaries carry debug information or a symbol table: ${carrying[*]}"
    exit 1
fi
log "installation: $(printf '%s\n' "$actual" | wc -l) files, as expected, none with debug information or symbols"
