#!/usr/bin/env bash
# Compares the export tables (ordinal and name) of the shipping i686 DLLs with
# their golden lists: hosts built elsewhere bind these names and ordinals, and
# on i686 a stdcall name must come out undecorated.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
golden="$ALTIVO_ROOT/tests/golden/exports"
# The test doubles that model a module's export set are built with the tests,
# which only the x86_64 build has; every shipping DLL is read from i686.
test_doubles=" Sample MonitoringSample "

# One line per exported ordinal: "<ordinal> <name>", or "<ordinal> -" when it has no name.
exports_of() {
    "$2"-w64-mingw32-objdump -p "$1" | awk '
        /^Export Address Table -- Ordinal Base/ { base = $NF; table = 1; next }
        /^\[Ordinal\/Name Pointer\] Table/ { table = 0; names = 1; next }
        table && /\+base\[/ { sub(/.*\+base\[ */, ""); sub(/\].*/, ""); ordinals[$0 + 0] = 1 }
        names && /^[ \t]*$/ { names = 0 }
        names && /\[/ { line = $0; gsub(/[\[\]]/, " ", line); split(line, f, " "); named[f[1] + base] = f[2] }
        END { for (o in ordinals) print o, (o in named) ? named[o] : "-" }' | sort -n
}

failed=0
for list in "$golden"/*.txt; do
    name=$(basename "$list" .txt)
    arch=i686
    [[ "$test_doubles" == *" $name "* ]] && arch=x86_64
    dll=$(find "$ALTIVO_BUILD/$arch/bin" -name "$name.dll" | head -n 1)
    if [ -z "$dll" ]; then
        echo "check-exports: $name.dll was not built" >&2; failed=1; continue
    fi
    if ! diff -u "$list" <(exports_of "$dll" $arch) >&2; then
        echo "check-exports: the export table of $name.dll differs from $list" >&2; failed=1
    fi
done
[ $failed = 0 ] && echo "check-exports: $(ls "$golden"/*.txt | wc -l) export tables match"
exit $failed
