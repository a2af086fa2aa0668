#!/usr/bin/env bash
# Saves a picture of one program's largest window on an X display: the main
# window itself, not the whole screen.
#   bash scripts/window-shot.sh <display> <program file name, e.g. altivo.exe> <picture.png>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
export DISPLAY=$1
program=$2
picture=$(altivo_absolute "$3")
source "$here/pictures.sh"
for tool in xwininfo import; do
    if ! command -v "$tool" >/dev/null; then
        echo "no window picture: $tool is missing (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done
window=$(window_of "$program")
if [ -z "$window" ]; then
    echo "no window picture: $program shows no window on $DISPLAY" >&2
    exit 1
fi
photograph "$picture" "$window"
