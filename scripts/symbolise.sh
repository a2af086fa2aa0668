#!/usr/bin/env bash
# Turns a crash line's place ("Altivo.exe+0x1a2b", as the trace log writes it)
# into function, file and line, from the symbols the build keeps beside the
# stripped binaries (build/<arch>/symbols):
#   symbolise.sh <build folder, e.g. build/i686> <Module+0xOFFSET>...
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
build=$(altivo_absolute "${1:?build folder}")
shift
symbols="$build/symbols"
triplet=x86_64-w64-mingw32
[[ "$build" == *i686* ]] && triplet=i686-w64-mingw32
status=0
for place in "$@"; do
    place=${place#(}
    place=${place%)}
    module=${place%+*}
    offset=${place##*+}
    debug=$(find "$symbols" -iname "$module.debug" | head -n 1)
    if [ -z "$debug" ]; then
        echo "$place: no symbols for $module in $symbols" >&2
        status=1
        continue
    fi
    base=$("$triplet-objdump" -p "$debug" | awk '/^ImageBase/ {print $2}')
    address=$(printf '0x%x' $((0x$base + offset)))
    echo "$place:"
    # On i686 addr2line's own demangling (-C) leaves a C++ name undone
    # ("ZN5probe4SiteEv": it drops the symbol's leading underscore twice); its
    # plain names ("_ZN5probe4SiteEv") go through c++filt, told to drop none.
    "$triplet-addr2line" -f -i -e "$debug" "$address" | "$triplet-c++filt" -n | sed 's/^/    /'
done
exit $status
