#!/usr/bin/env bash
# Shows the toolkit's control gallery on a virtual display in the build's Wine
# prefix and saves a screenshot of it: build/screens/toolkit-gallery.png.
#   bash scripts/screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
dir="$ALTIVO_BUILD/x86_64"
screens="$ALTIVO_BUILD/screens"
# The gallery needs this long to start, draw and animate a few frames.
settle_seconds=8

bash "$here/setup.sh"
bash "$here/build.sh" x86_64
bash "$here/wine-prefix.sh" "$dir"
source "$here/wine-env.sh" "$dir"
source "$here/display.sh"
if ! command -v import >/dev/null; then
    log "no ImageMagick import: no screenshot"
    exit 1
fi

# One wineserver serves either windows on a display or none: start afresh.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
display_pid="$TMPDIR/xvfb-screens.pid"
altivo_start_display "$display_pid"
if [ -z "${DISPLAY:-}" ]; then
    log "no display and no Xvfb: the gallery cannot be shown"
    exit 1
fi
"$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- || true
trap '"$WINESERVER" -k >/dev/null 2>&1; "$WINESERVER" -w >/dev/null 2>&1; altivo_stop_display "$display_pid"' EXIT

mkdir -p "$screens"
"$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/ToolkitGallery.exe" $((settle_seconds + 10)) \
    >"$screens/gallery-output.txt" 2>&1 </dev/null 9>&- &
gallery=$!
sleep "$settle_seconds"
import -display "$DISPLAY" -window root "$screens/toolkit-gallery.png"
log "screenshot: $screens/toolkit-gallery.png"
wait "$gallery" || log "the gallery ended with $? (output: $screens/gallery-output.txt)"
