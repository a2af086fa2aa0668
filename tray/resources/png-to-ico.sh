#!/usr/bin/env bash
# png-to-ico.sh <out.ico> <image.png>...: an icon file holding each PNG as it is
# (the compressed icon form), its size read from the PNG's header.
set -euo pipefail
out=$1
shift
byte() { printf "\\$(printf %03o "$1")"; }
le16() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
be32_at() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print ($1 * 16777216) + ($2 * 65536) + ($3 * 256) + $4 }'; }

count=$#
offset=$((6 + 16 * count))
{
    le16 0
    le16 1
    le16 "$count"
    for png in "$@"; do
        width=$(be32_at "$png" 16)
        height=$(be32_at "$png" 20)
        size=$(stat -c %s "$png")
        byte $((width >= 256 ? 0 : width))
        byte $((height >= 256 ? 0 : height))
        byte 0
        byte 0
        le16 1
        le16 32
        le32 "$size"
        le32 "$offset"
        offset=$((offset + size))
    done
    cat "$@"
} >"$out.part"
mv "$out.part" "$out"
