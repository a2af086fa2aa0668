#!/usr/bin/env bash
# Shows each screen there is on a virtual display in the build's Wine prefix
# and saves a screenshot of it under build/screens: the toolkit's control
# gallery (alone and with a message box), the check rows, the registry
# cleaner's details page, the dashboard, a product page and a details page,
# Altivo's main window and its uninstall question (both started from the
# product installation), the high-speed switch, the dashboard's widgets, the
# settings, tray warning, wizard, welcome and about dialogs, the report window
# and dialog, and the tray program's icon with a balloon and its open menu in
# Wine's virtual desktop.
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
# Starts a program for a while, photographs the screen after the given
# seconds and waits for the program's end:
#   timed_screen <picture> <seconds before the picture> <program> [arguments]
timed_screen() {
    local picture=$1 wait_seconds=$2 program=$3
    shift 3
    "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$program" "$@" >"$screens/$picture-output.txt" 2>&1 </dev/null 9>&- &
    local running=$!
    sleep "$wait_seconds"
    import -display "$DISPLAY" -window root "$screens/$picture.png"
    log "screenshot: $screens/$picture.png"
    wait "$running" || log "$picture: the program ended with $? (output: $screens/$picture-output.txt)"
}

timed_screen toolkit-gallery "$settle_seconds" "$dir/bin/ToolkitGallery.exe" $((settle_seconds + 10))
# The gallery again, with a question in the toolkit's message box over it.
timed_screen toolkit-messagebox "$settle_seconds" "$dir/bin/ToolkitGallery.exe" $((settle_seconds + 10)) box
# The main window's parts: badges, the foot bar and check rows in every state,
# shown by the rows probe in an installation of its own.
timed_screen rows $((settle_seconds + 4)) "$dir/bin/rows_screen.exe" 16

# The registry cleaner's details page after a check of planted problems: the
# module's test copy in an installation of its own, shown for half a minute.
timed_screen regscrub-details $((settle_seconds * 2)) "$dir/bin/regscrub_screen.exe" 30
# The dashboard idle, while both products are checked, and after a check that
# found problems, shown by the dashboard probe in an installation of its own
# (the CPU, temperature and news widgets are plain panels there).
for phase in idle working problems; do
    timed_screen "dashboard-$phase" $((settle_seconds + 6)) "$dir/bin/dashboard_screen.exe" "$phase" 16
done
# The tab control with a product page that found problems, then a module's
# details page slid in over it, shown by the pages probe in an installation of its own.
"$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/pages_screen.exe" 12 \
    >"$screens/pages-output.txt" 2>&1 </dev/null 9>&- &
pages=$!
sleep $((settle_seconds + 6))
import -display "$DISPLAY" -window root "$screens/product-page.png"
log "screenshot: $screens/product-page.png"
sleep 12
import -display "$DISPLAY" -window root "$screens/details-page.png"
log "screenshot: $screens/details-page.png"
wait "$pages" || log "the pages probe ended with $? (output: $screens/pages-output.txt)"

# Altivo from the product installation, until the line that says its screen is up.
trace="$WINEPREFIX/drive_c/ProgramData/Corvanti/Altivo/ExceptionHandlerDll/trace.log"
altivo_screen() { # <picture name> <trace line of the screen> [arguments]
    local name=$1 shown=$2
    shift 2
    local offset=0
    [ -f "$trace" ] && offset=$(stat -c %s "$trace")
    "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/installation/Altivo.exe" "$@" \
        >"$screens/$name-output.txt" 2>&1 </dev/null 9>&- &
    local program=$! deadline=$((SECONDS + 60))
    until [ -f "$trace" ] && tail -c +"$((offset + 1))" "$trace" | grep -q -- "$shown"; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$program" 2>/dev/null; then
            log "no screenshot of $name: the screen did not show (output: $screens/$name-output.txt)"
            "$WINE64" taskkill /f /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
            wait "$program" || true
            return 0
        fi
        sleep 0.2
    done
    sleep 2
    import -display "$DISPLAY" -window root "$screens/$name.png"
    log "screenshot: $screens/$name.png"
    "$WINE64" taskkill /f /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
    wait "$program" || true
}
# The settings wizard of a first start has screens of its own below; these
# starts show the main window as a user sees it once the wizard was answered.
"$WINE64" reg add 'HKLM\SOFTWARE\Corvanti\Altivo' /v SETTINGSWIZARD_SHOWN /t REG_BINARY /d 01 /f /reg:32 \
    >/dev/null 2>&1 </dev/null 9>&- || true
altivo_screen altivo-main "DLG ### INIT DONE"

# The main window alone, started again and left to finish its first check.
offset=0
[ -f "$trace" ] && offset=$(stat -c %s "$trace")
"$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/installation/Altivo.exe" >"$screens/main-window-output.txt" 2>&1 </dev/null 9>&- &
main_window=$!
deadline=$((SECONDS + 60))
until [ -f "$trace" ] && tail -c +"$((offset + 1))" "$trace" | grep -q "DLG ### INIT DONE" || [ $SECONDS -ge $deadline ]; do
    sleep 0.2
done
sleep 4
if bash "$here/window-shot.sh" "$DISPLAY" altivo.exe "$screens/altivo-main-window.png"; then
    log "screenshot: $screens/altivo-main-window.png"
fi
"$WINE64" taskkill /f /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
wait "$main_window" || true
altivo_screen altivo-uninstall "Show uninstalldialog" uninstall
# Each start above started the tray program, which the forced end of Altivo
# leaves running: its icon would stay in Wine's notification area ("Wine System
# Tray", a small white bar at the top left of the screen) in every later picture.
"$WINE64" taskkill /f /im Vidararid.exe >/dev/null 2>&1 </dev/null 9>&- || true

# The high-speed switch off, half way through switching on and on, its
# settings dialog, and text boxes with a selection: the high-speed gallery from
# its fixture installation, one screen a run, each taken once the gallery's
# trace log says the screen is ready (the switch at 50 %).
speed_trace="$dir/bin/fixtures/speedgallery/user/ExceptionHandlerDll/trace.log"
speed_screen() { # <picture name> <screen>
    local name=$1 offset=0
    [ -f "$speed_trace" ] && offset=$(stat -c %s "$speed_trace")
    "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/fixtures/speedgallery/SpeedGallery.exe" "$2" 40 \
        >"$screens/$name-output.txt" 2>&1 </dev/null 9>&- &
    local program=$! deadline=$((SECONDS + 40))
    until [ -f "$speed_trace" ] && tail -c +"$((offset + 1))" "$speed_trace" | grep -q "SPEEDGALLERY ### SCREEN SHOWN"; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$program" 2>/dev/null; then
            log "no screenshot of $name: the screen did not show (output: $screens/$name-output.txt)"
            wait "$program" || true
            return 0
        fi
        sleep 0.2
    done
    sleep 1
    import -display "$DISPLAY" -window root "$screens/$name.png"
    log "screenshot: $screens/$name.png"
    "$WINE64" taskkill /f /im SpeedGallery.exe >/dev/null 2>&1 </dev/null 9>&- || true
    wait "$program" || true
}
speed_screen speed-off off
speed_screen speed-switching switching
speed_screen speed-on on
speed_screen speed-settings settings
speed_screen textbox-selection textbox
# The dashboard's temperature, CPU load and news widgets side by side: the
# widgets gallery from its fixture installation, taken once both monitoring
# widgets show a reading.
widgets_trace="$dir/bin/fixtures/widgetsgallery/user/ExceptionHandlerDll/trace.log"
widgets_offset=0
[ -f "$widgets_trace" ] && widgets_offset=$(stat -c %s "$widgets_trace")
"$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/fixtures/widgetsgallery/WidgetsGallery.exe" 40 \
    >"$screens/widgets-output.txt" 2>&1 </dev/null 9>&- &
widgets_program=$!
widgets_deadline=$((SECONDS + 40))
until [ -f "$widgets_trace" ] && tail -c +"$((widgets_offset + 1))" "$widgets_trace" | grep -q "WIDGETSGALLERY ### SCREEN SHOWN"; do
    if [ $SECONDS -ge $widgets_deadline ] || ! kill -0 "$widgets_program" 2>/dev/null; then
        log "no screenshot of the widgets: the screen did not show (output: $screens/widgets-output.txt)"
        break
    fi
    sleep 0.2
done
if [ -f "$widgets_trace" ] && tail -c +"$((widgets_offset + 1))" "$widgets_trace" | grep -q "WIDGETSGALLERY ### SCREEN SHOWN"; then
    sleep 1
    import -display "$DISPLAY" -window root "$screens/widgets.png"
    log "screenshot: $screens/widgets.png"
fi
"$WINE64" taskkill /f /im WidgetsGallery.exe >/dev/null 2>&1 </dev/null 9>&- || true
wait "$widgets_program" || true
# The settings dialog, the tray shutdown warning with a vidararid list, both
# settings wizard pages, a welcome page and the about dialog, each shown by the
# settings gallery on a plain backdrop (nothing it does is stored).
settings_screen() { # <screen>
    local name=$1
    "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/fixtures/settings/settings_gallery.exe" "$name" 10 \
        >"$screens/settings-$name-output.txt" 2>&1 </dev/null 9>&- &
    local gallery=$!
    sleep 5
    import -display "$DISPLAY" -window root "$screens/settings-$name.png"
    log "screenshot: $screens/settings-$name.png"
    wait "$gallery" || log "the settings gallery ended with $? (output: $screens/settings-$name-output.txt)"
}
for screen in settings warning wizard1 wizard2 welcome about; do
    settings_screen "$screen"
done
# The report window stepped back to the second of three reports, and the
# report dialog of a summary, each on a plain backdrop fed through the report
# logger stand-in (nothing it does is stored).
timed_screen report-window 9 "$dir/bin/fixtures/reportgallery/report_gallery.exe" window 14
timed_screen report-dialog 6 "$dir/bin/fixtures/reportgallery/report_gallery.exe" dialog 11
# The tray program from the product installation, in Wine's virtual desktop
# with its taskbar (the shell enabled for that desktop), which shows
# notification-area icons and balloons; the picture is taken from inside the
# desktop by the screen's device context.
desktop=altivo-tray
"$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d 1024x768 /f \
    >/dev/null 2>&1 </dev/null 9>&- || true
"$WINE64" reg add "HKCU\\Software\\Wine\\Explorer\\Desktops\\$desktop" /v EnableShell /t REG_DWORD /d 1 /f \
    >/dev/null 2>&1 </dev/null 9>&- || true
"$WINE64" explorer "/desktop=$desktop,1024x768" 'C:\Program Files\Altivo\Vidararid.exe' \
    >"$screens/tray-output.txt" 2>&1 </dev/null 9>&- &

sleep "$settle_seconds"
rm -f "$WINEPREFIX/drive_c/tray.png"
# explorer hands the program to the running desktop and returns at once.
timeout 60 "$WINE64" explorer "/desktop=$desktop,1024x768" 'C:\Altivo\TrayScreenshot.exe' 'C:\tray.png' \
    >>"$screens/tray-output.txt" 2>&1 </dev/null 9>&- || true
deadline=$((SECONDS + 30))
while [ ! -s "$WINEPREFIX/drive_c/tray.png" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.5
done
sleep 1
if [ -s "$WINEPREFIX/drive_c/tray.png" ]; then
    mv "$WINEPREFIX/drive_c/tray.png" "$screens/tray.png"
    log "screenshot: $screens/tray.png"
else
    log "no screenshot of the tray (output: $screens/tray-output.txt)"
fi
"$WINE64" taskkill /f /im Vidararid.exe >/dev/null 2>&1 </dev/null 9>&- || true
# The desktop ends with the wineserver, at the exit.
