#!/usr/bin/env bash
# The blank rule of the screenshots (scripts/pictures.sh) on pictures drawn
# here with ImageMagick: an empty screen, a screen with nothing but Wine's
# tray bar (when its place is given, the bar counts as empty screen), a
# window on the screen beside that bar, and a plain panel. It needs no build
# and no Wine.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$top/scripts/common.sh"
source "$top/scripts/pictures.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wine's tray bar: a white strip at the top left with an icon of a few colours.
bar='160x20+4+23'
tray=(-fill white -draw 'rectangle 4,23 163,42' -fill '#2E8B57' -draw 'circle 14,33 20,33'
    -fill '#FFD700' -draw 'rectangle 11,30 17,36' -fill '#1E90FF' -draw 'rectangle 24,28 30,38')
# A window: a panel with a caption band and a row of coloured marks, anti-aliased edges.
window=(-fill '#E4E9EE' -draw 'rectangle 300,200 900,600' -fill '#007DBD' -draw 'rectangle 300,200 900,260'
    -fill '#E0333D' -draw 'circle 400,400 440,400' -fill '#3A9A5B' -draw 'roundrectangle 500,380 700,420 10,10'
    -fill '#F2B134' -draw 'ellipse 800,400 50,30 0,360')
convert -size 1280x1024 xc:black "$work/empty.png"
convert -size 1280x1024 xc:black "${tray[@]}" "$work/tray.png"
convert -size 1280x1024 xc:black "${tray[@]}" "${window[@]}" "$work/window.png"
convert -size 1280x1024 xc:black "${window[@]}" "$work/window-alone.png"
convert -size 400x300 xc:'#3A3A3A' "$work/panel.png"

# picture | place of the tray bar | blank or drawn
cases="
empty.png||blank
empty.png|$bar|blank
tray.png|$bar|blank
tray.png||drawn
window.png|$bar|drawn
window.png||drawn
window-alone.png|$bar|drawn
panel.png||blank
"
failed=0
while IFS='|' read -r picture place expected; do
    [ -n "$picture" ] || continue
    reason=$(blank_reason "$work/$picture" "$place")
    found=drawn
    [ -n "$reason" ] && found=blank
    if [ "$found" != "$expected" ]; then
        echo "$picture (tray bar at '$place'): $found ($reason), expected $expected" >&2
        failed=1
    fi
done <<<"$cases"
exit $failed
