#!/usr/bin/env bash
# Moves a build output's debug information and symbol table into a file of its
# own below the build's symbols folder, so what ships carries code alone while a
# crash's address can still be turned into a function and line
# (scripts/symbolise.sh). The symbol table goes too: --strip-debug leaves it,
# and it is four tenths of a binary's bytes.
#   split-debug.sh <triplet> <binary> <bin folder> <symbols folder>
# The symbols of bin/modules/X/X.dll go to <symbols>/modules/X/X.dll.debug.
# Runs before the binary is signed: stripping afterwards would break the signature.
set -euo pipefail
triplet=$1 binary=$2 bin=$3 symbols=$4
relative=${binary#"$bin"/}
[ "$relative" = "$binary" ] && relative=$(basename "$binary")
debug="$symbols/$relative.debug"
mkdir -p "$(dirname "$debug")"
"$triplet-objcopy" --only-keep-debug "$binary" "$debug.tmp"
mv -f "$debug.tmp" "$debug"
"$triplet-objcopy" --strip-all --add-gnu-debuglink="$debug" "$binary" "$binary.stripped"
mv -f "$binary.stripped" "$binary"
