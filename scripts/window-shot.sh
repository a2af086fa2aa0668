#!/usr/bin/env bash
# Saves a picture of one program's largest window on an X display: the main
# window itself, not the whole screen.
#   bash scripts/window-shot.sh <display> <program file name, e.g. altivo.exe> <picture.png>
set -euo pipefail
display=$1 program=$2 picture=$(realpath -ms -- "$3")
for tool in xwininfo import; do
    if ! command -v "$tool" >/dev/null; then
        echo "no window picture: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done
# Lines such as: 0xc00001 "Title": ("altivo.exe" "altivo.exe")  1056x673+112+185  +112+185
window=$(xwininfo -display "$display" -root -tree |
    awk -v program="\"$program\"" 'index(tolower($0), program) {
            for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, size, /[x+]/); area = size[1] * size[2] }
            if (area > best) { best = area; id = $1 }
        }
        END { if (best > 1) print id }')
if [ -z "$window" ]; then
    echo "no window picture: $program shows no window on $display" >&2
    exit 1
fi
import -display "$display" -window "$window" "$picture"
