#!/usr/bin/env bash
# Shows each screen there is on a virtual display in the build's Wine prefix
# and saves a screenshot of it under build/screens: the toolkit's control
# gallery (alone and with a message box), the check rows, the registry
# cleaner's details page, the internet tuning page idle and busy, the software update page with
# rows and all-OK, the driver update page in three views, the dashboard, a product page with problems, and
# from the product installation Altivo's main window after a real check, its
# product pages, a details page and its uninstall question, the high-speed switch, the dashboard's widgets, the
# settings, tray warning, wizard, welcome and about dialogs, the report window
# and dialog, the data manager's page and its delete dialog, the undelete page loading, with found files and its
# restore dialog, the uninstall dialog's welcome, batch and leftovers, the tray program's icon with a balloon and
# its open menu, and
# the cockpit's pages in Wine's virtual desktop. Each picture is taken once its program says the
# screen is drawn (a file, a trace line, its window on the screen), never after a guessed time; a
# picture that is nearly all one colour (Wine's tray bar not counted) is reported as blank, and all
# of them again at the end.
#   bash scripts/screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
dir="$ALTIVO_BUILD/x86_64"
screens="$ALTIVO_BUILD/screens"

bash "$here/setup.sh"
bash "$here/build.sh" x86_64
bash "$here/wine-prefix.sh" "$dir"
source "$here/wine-env.sh" "$dir"
source "$here/display.sh"
if ! command -v import >/dev/null; then
    log "no ImageMagick import: no screenshot"
    exit 1
fi

display_pid="$TMPDIR/xvfb-screens.pid"
altivo_fresh_wine_session "$display_pid"
web_server="$ALTIVO_ROOT/tests/foundation/WebTestServer.sh"
trap 'altivo_end_wine_session "$display_pid"; bash "$web_server" stop "$dir" >/dev/null 2>&1 || true' EXIT
if [ -z "${DISPLAY:-}" ]; then
    log "no display and no Xvfb: the gallery cannot be shown"
    exit 1
fi

mkdir -p "$screens"
# The probes and galleries say when their screen is drawn: a file
# <screen>.drawn in this folder (C:\screens-drawn to them), which the script
# removes once it has the picture (tests/support/ScreenDrawn.h).
drawn="$WINEPREFIX/drive_c/screens-drawn"
export ALTIVO_SCREEN_DRAWN='C:\screens-drawn'
rm -rf "$drawn"
mkdir -p "$drawn"
# How long a screen may take to be drawn on a machine busy with other work.
drawn_seconds=180
source "$here/pictures.sh"

# Starts a program of the build in the background; its pid in $program_pid.
start_screen_program() { # <output name> <program> [arguments]
    local name=$1
    shift
    "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$@" >"$screens/$name-output.txt" 2>&1 </dev/null 9>&- &
    program_pid=$!
}

# Waits until the program says the screen is drawn, photographs it (as
# <picture>.png, by default the screen's name) and lets the program go on.
photograph_when_drawn() { # <screen> <program pid> <output name> [picture]
    local deadline=$((SECONDS + drawn_seconds))
    until [ -f "$drawn/$1.drawn" ]; do
        if ! kill -0 "$2" 2>/dev/null; then
            log "no screenshot of $1: the program ended before it drew the screen (output: $screens/$3-output.txt)"
            return 1
        fi
        if [ $SECONDS -ge $deadline ]; then
            log "no screenshot of $1: the screen was not drawn within $drawn_seconds s (output: $screens/$3-output.txt)"
            return 1
        fi
        sleep 0.2
    done
    photograph "$screens/${4:-$1}.png"
    rm -f "$drawn/$1.drawn"
}

# One screen of one program, photographed once drawn; the program ends by
# itself after the picture, or is ended when it is a gallery that runs on:
#   drawn_screen <screen> <gallery's file name, or -> <program> [arguments]
drawn_screen() {
    local screen=$1 gallery=$2
    shift 2
    start_screen_program "$screen" "$@"
    photograph_when_drawn "$screen" "$program_pid" "$screen" || true
    if [ "$gallery" != - ]; then
        "$WINE64" taskkill /f /im "$gallery" >/dev/null 2>&1 </dev/null 9>&- || true
    fi
    local rc=0
    wait "$program_pid" || rc=$?
    if [ "$gallery" = - ] && [ $rc != 0 ]; then
        log "$screen: the program ended with $rc (output: $screens/$screen-output.txt)"
    fi
}

drawn_screen toolkit-gallery ToolkitGallery.exe "$dir/bin/ToolkitGallery.exe" "$drawn_seconds"
# The gallery again, with a question in the toolkit's message box over it.
drawn_screen toolkit-messagebox ToolkitGallery.exe "$dir/bin/ToolkitGallery.exe" "$drawn_seconds" box
# The main window's parts: badges, the foot bar and check rows in every state,
# shown by the rows probe in an installation of its own.
drawn_screen rows - "$dir/bin/rows_screen.exe" "$drawn_seconds"

# The registry cleaner's details page after a check of planted problems: the
# module's test copy in an installation of its own.
drawn_screen regscrub-details - "$dir/bin/regscrub_screen.exe" "$drawn_seconds"
# The internet tuning page idle (a cluster's details expanded) and busy with a
# cluster's slow optimise, from the module's test copy in an installation of its own.
start_screen_program netboost-page "$dir/bin/netboost_screen.exe" "$drawn_seconds"
for screen in netboost-page netboost-busy; do
    photograph_when_drawn "$screen" "$program_pid" netboost-page || true
done
wait "$program_pid" || log "netboost-page: the program ended with $? (output: $screens/netboost-page-output.txt)"
# The software update page with rows in their states (one downloading, one
# installed, two ignored), and its all-OK line: the page with planted programs
# in an installation of its own.
drawn_screen software-update - "$dir/bin/softrefresh_page_screen.exe" "$drawn_seconds"
drawn_screen software-update-allok - "$dir/bin/softrefresh_page_screen.exe" "$drawn_seconds" allok
# The driver update page with four offered packages (one downloading, one
# ignored), an installation still waiting for restarts and the all-clear view,
# each shown by the driver page's probe in an installation of its own on the
# answers of the local HTTPS test server, whose test CA only this prefix trusts.
if bash "$web_server" start "$dir"; then
    for view in list pending allclear; do
        drawn_screen "driver-$view" - "$dir/bin/drivefresh_screen.exe" "$view" "$drawn_seconds"
    done
    bash "$web_server" stop "$dir"
else
    log "no local web test server: no pictures of the driver page"
fi
# The uninstall manager's page over planted programs in four groups with
# ratios, icons and two bad programs ticked, in an installation of its own.
drawn_screen uninstall-manager - "$dir/bin/appremover_screen.exe" "$drawn_seconds"
# The dashboard idle, while both products are checked, and after a check that
# found problems, shown by the dashboard probe in an installation of its own
# (the CPU, temperature and news widgets are plain panels there).
for phase in idle working problems; do
    drawn_screen "dashboard-$phase" - "$dir/bin/dashboard_screen.exe" "$phase" "$drawn_seconds"
done
# The tab control with a product page that found problems, shown by the pages
# probe in an installation of its own with the bundle tests' sub-module: a
# state the shipped product cannot be put in on demand.
drawn_screen product-page - "$dir/bin/pages_screen.exe" "$drawn_seconds"

# Altivo from the product installation, photographed once the trace log says
# that its screen was painted.
trace="$WINEPREFIX/drive_c/ProgramData/Corvanti/Altivo/ExceptionHandlerDll/trace.log"
trace_offset() { if [ -f "$trace" ]; then stat -c %s "$trace"; else echo 0; fi; }
# Waits for a trace line written after the offset; false when the program
# ended or the time passed first.
wait_for_trace() { # <offset> <pattern> <program pid> <seconds>
    local deadline=$((SECONDS + $4))
    until [ -f "$trace" ] && tail -c +"$(($1 + 1))" "$trace" | grep -q -- "$2"; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$3" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
}
end_altivo() { # <program pid>
    "$WINE64" taskkill /f /im Altivo.exe >/dev/null 2>&1 </dev/null 9>&- || true
    wait "$1" || true
}
altivo_screen() { # <picture name> <trace line of the screen> [arguments]
    local name=$1 shown=$2 offset
    shift 2
    offset=$(trace_offset)
    start_screen_program "$name" "$dir/installation/Altivo.exe" "$@"
    if wait_for_trace "$offset" "$shown" "$program_pid" "$drawn_seconds"; then
        photograph "$screens/$name.png"
    else
        log "no screenshot of $name: the screen did not show (output: $screens/$name-output.txt)"
    fi
    end_altivo "$program_pid"
}
# The settings wizard of a first start has screens of its own below; these
# starts show the main window as a user sees it once the wizard was answered.
"$WINE64" reg add 'HKLM\SOFTWARE\Corvanti\Altivo' /v SETTINGSWIZARD_SHOWN /t REG_BINARY /d 01 /f /reg:32 \
    >/dev/null 2>&1 </dev/null 9>&- || true
altivo_screen altivo-main "DLG ### FIRST PAINT DONE"

# The main window alone after a real check of every product ("scanall"),
# then the shipped installation's product pages, each tab clicked as a user
# clicks it; each picture once the window stopped moving. The check has ended
# once the dashboard's band has shown what the whole run found.
offset=$(trace_offset)
start_screen_program main-window "$dir/installation/Altivo.exe" scanall
if wait_for_trace "$offset" "DLG ### FIRST PAINT DONE" "$program_pid" "$drawn_seconds" &&
    wait_for_trace "$offset" "CTRL ### overall state after the run" "$program_pid" "$drawn_seconds"; then
    window=$(window_of altivo.exe)
    if [ -n "$window" ]; then
        photograph_settled "$screens/altivo-main-window.png" "$drawn_seconds" "$window"
        tab=1
        for product in norviclean norvisafe; do
            if "$ALTIVO_ROOT/cmake/wine-run.sh" "$dir" "$dir/bin/ProductTab.exe" "$tab" >/dev/null 2>&1 </dev/null 9>&-; then
                photograph_settled "$screens/altivo-product-$product.png" "$drawn_seconds" "$window"
            else
                log "no screenshot of the $product page: its tab $tab could not be clicked"
            fi
            tab=$((tab + 1))
        done
    else
        log "no screenshot of altivo-main-window: Altivo.exe shows no window"
    fi
else
    log "no screenshot of altivo-main-window: the window did not show (output: $screens/main-window-output.txt)"
fi
end_altivo "$program_pid"
# A module's details page slid in over its product's page: a start that asks
# for a check of the registry cleaner shows it once that check has ended.
offset=$(trace_offset)
start_screen_program details-page "$dir/installation/Altivo.exe" scan:Regscrub
if wait_for_trace "$offset" "STATS: DURATION IN SEC CHECK REGSCRUB" "$program_pid" "$drawn_seconds" &&
    window=$(window_of altivo.exe) && [ -n "$window" ]; then
    photograph_settled "$screens/altivo-details-regscrub.png" "$drawn_seconds" "$window"
else
    log "no screenshot of the registry cleaner's details page (output: $screens/details-page-output.txt)"
fi
end_altivo "$program_pid"
# Each start above started the tray program, which the forced end of Altivo
# leaves running: its icon would stay in Wine's notification area ("Wine System
# Tray", a small white bar at the top left of the screen) in every later picture.
"$WINE64" taskkill /f /im Vidararid.exe >/dev/null 2>&1 </dev/null 9>&- || true
# The uninstall question: the system's message box, which comes after its
# trace line; the picture once the box is on the screen and stands still.
offset=$(trace_offset)
start_screen_program altivo-uninstall "$dir/installation/Altivo.exe" uninstall
if wait_for_trace "$offset" "Show uninstalldialog" "$program_pid" "$drawn_seconds" &&
    wait_for_window altivo.exe "$program_pid" "$drawn_seconds"; then
    photograph_settled "$screens/altivo-uninstall.png" "$drawn_seconds"
else
    log "no screenshot of altivo-uninstall: the question did not show (output: $screens/altivo-uninstall-output.txt)"
fi
end_altivo "$program_pid"

# The high-speed switch off, half way through switching on and on, its
# settings dialog, and text boxes with a selection: the high-speed gallery from
# its fixture installation, one screen a run.
speed_screen() { # <picture name> <screen>
    start_screen_program "$1" "$dir/bin/fixtures/speedgallery/SpeedGallery.exe" "$2" "$drawn_seconds"
    photograph_when_drawn "speed-$2" "$program_pid" "$1" "$1" || true
    "$WINE64" taskkill /f /im SpeedGallery.exe >/dev/null 2>&1 </dev/null 9>&- || true
    wait "$program_pid" || true
}
speed_screen speed-off off
speed_screen speed-switching switching
speed_screen speed-on on
speed_screen speed-settings settings
speed_screen textbox-selection textbox
# The dashboard's temperature, CPU load and news widgets side by side: the
# widgets gallery from its fixture installation, taken once the CPU widget
# shows a reading and Heatwatch's reading of the sensor library's stand-in (a
# package at 84 °C) has turned the thermometer hot.
drawn_screen widgets WidgetsGallery.exe "$dir/bin/fixtures/widgetsgallery/WidgetsGallery.exe" "$drawn_seconds"
# The settings dialog, the tray shutdown warning with a vidararid list, both
# settings wizard pages, a welcome page and the about dialog, each shown by the
# settings gallery on a plain backdrop (nothing it does is stored).
for screen in settings warning wizard1 wizard2 welcome about; do
    drawn_screen "settings-$screen" settings_gallery.exe "$dir/bin/fixtures/settings/settings_gallery.exe" \
        "$screen" "$drawn_seconds"
done
# The report window stepped back to the second of three reports, and the
# report dialog of a summary, each on a plain backdrop fed through the report
# logger stand-in (nothing it does is stored).
drawn_screen report-window report_gallery.exe "$dir/bin/fixtures/reportgallery/report_gallery.exe" window \
    "$drawn_seconds"
drawn_screen report-dialog report_gallery.exe "$dir/bin/fixtures/reportgallery/report_gallery.exe" dialog \
    "$drawn_seconds"
# The data manager's page with its video list filled, the partition bar and
# the size slider, and its folder-form delete dialog over it, on a fixture
# partition scanned in the gallery's process (nothing is deleted).
for screen in page dialog; do
    drawn_screen "dataminder-$screen" dataminder_gallery.exe \
        "$dir/bin/fixtures/dataminder-gallery/dataminder_gallery.exe" "$screen" "$drawn_seconds"
done
# The undelete page while its check runs, with the found photos of a partition
# (two checked), and its restore dialog at the end of a restore, over the
# recovery engine's stand-in in the gallery's process.
for screen in loading page dialog; do
    drawn_screen "filerescue-$screen" filerescue_gallery.exe \
        "$dir/bin/fixtures/filerescue-gallery/filerescue_gallery.exe" "$screen" "$drawn_seconds"
done
# The uninstall dialog: its welcome, a batch under way with the freed space,
# and the leftover folders, with copies of the installer probe uninstalling
# programs planted in sandbox keys of this prefix.
for screen in welcome batch leftovers; do
    drawn_screen "uninstall-$screen" uninstall_gallery.exe "$dir/bin/uninstall_gallery.exe" "$screen" \
        "$drawn_seconds"
done
# The tray program from the product installation, in Wine's virtual desktop
# with its taskbar (the shell enabled for that desktop), which shows
# notification-area icons and balloons; the picture is taken from inside the
# desktop by the screen's device context.
desktop=altivo-tray
"$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d 1024x768 /f \
    >/dev/null 2>&1 </dev/null 9>&- || true
"$WINE64" reg add "HKCU\\Software\\Wine\\Explorer\\Desktops\\$desktop" /v EnableShell /t REG_DWORD /d 1 /f \
    >/dev/null 2>&1 </dev/null 9>&- || true
offset=$(trace_offset)
"$WINE64" explorer "/desktop=$desktop,1024x768" 'C:\Program Files\Altivo\Vidararid.exe' \
    >"$screens/tray-output.txt" 2>&1 </dev/null 9>&- &

wait_for_trace "$offset" "Tray ### Create TrayIcon" $$ "$drawn_seconds" ||
    log "the tray program did not say it made its icon (output: $screens/tray-output.txt)"
rm -f "$WINEPREFIX/drive_c/tray.png"
# explorer hands the program to the running desktop and returns at once.
timeout 60 "$WINE64" explorer "/desktop=$desktop,1024x768" 'C:\Altivo\TrayScreenshot.exe' 'C:\tray.png' \
    >>"$screens/tray-output.txt" 2>&1 </dev/null 9>&- || true
# The picture is complete once ImageMagick reads it whole.
tray_picture() { identify "$WINEPREFIX/drive_c/tray.png" >/dev/null 2>&1; }
deadline=$((SECONDS + drawn_seconds))
until tray_picture || [ $SECONDS -ge $deadline ]; do
    sleep 0.5
done
if tray_picture; then
    mv "$WINEPREFIX/drive_c/tray.png" "$screens/tray.png"
    log "screenshot: $screens/tray.png"
    # The program takes its picture once the balloon and the menu are painted, or says which did not come.
    grep -h '^no .* on the screen' "$screens/tray-output.txt" 2>/dev/null | sed 's/^/[altivo] tray.png: /' >&2 || true
    blank=$(blank_reason "$screens/tray.png")
    [ -z "$blank" ] || report_blank "$screens/tray.png" "$blank"
else
    log "no screenshot of the tray (output: $screens/tray-output.txt)"
fi
"$WINE64" taskkill /f /im Vidararid.exe >/dev/null 2>&1 </dev/null 9>&- || true

# The cockpit's pages beside the taskbar of the same desktop: a message with an
# icon, two buttons and two check boxes, a picture message, the information
# page, a hosted control, a link message, a news item with its colours and
# button, a news item that is only a web page (shown as its link message, as
# Wine here has no browser engine), the vidararid options of seven modules, and a vidararid
# message (the shipped vidararid host's, over the test module HostWatch beside the modules),
# each shown by the product installation's
# Panelview.dll with its styles and texts (a copy of the installation with the
# picture program beside it, so nothing is added to the installation itself).
cockpit_copy="$WINEPREFIX/drive_c/cockpit-screens"
rm -rf "$cockpit_copy"
mkdir -p "$cockpit_copy"
cp -rL "$dir/installation/." "$cockpit_copy/"
cp "$dir/bin/CockpitScreenshot.exe" "$cockpit_copy/"
mkdir -p "$cockpit_copy/modules/HostWatch"
cp "$dir/bin/fixtures/HostWatch/HostWatch.dll" "$cockpit_copy/modules/HostWatch/"
# The options page's file below the copy's own data folder, not the prefix's.
sed -i 's|^UserContentPath=.*|UserContentPath=C:\\cockpit-screens\\data\\|' "$cockpit_copy/install.cfg"
for page in message picture info hosted link news page options vidararid; do
    png="$WINEPREFIX/drive_c/cockpit-$page.png"
    rm -f "$png"
    # The program saves the screen once the page has faded in, then ends.
    timeout 60 "$WINE64" explorer "/desktop=$desktop,1024x768" 'C:\cockpit-screens\CockpitScreenshot.exe' \
        "$page" "C:\\cockpit-$page.png" >>"$screens/cockpit-output.txt" 2>&1 </dev/null 9>&- || true
    deadline=$((SECONDS + drawn_seconds))
    until identify "$png" >/dev/null 2>&1 || [ $SECONDS -ge $deadline ]; do
        sleep 0.5
    done
    if identify "$png" >/dev/null 2>&1; then
        mv "$png" "$screens/cockpit-$page.png"
        log "screenshot: $screens/cockpit-$page.png"
        blank=$(blank_reason "$screens/cockpit-$page.png")
        [ -z "$blank" ] || report_blank "$screens/cockpit-$page.png" "$blank"
    else
        log "no screenshot of the cockpit's $page page (output: $screens/cockpit-output.txt)"
    fi
    # One cockpit at a time: the next page starts once this program has ended.
    while pgrep -f CockpitScreenshot.exe >/dev/null && [ $SECONDS -lt $deadline ]; do
        sleep 0.5
    done
done
rm -rf "$cockpit_copy"
# The desktop ends with the wineserver, at the exit.
if [ ${#blank_pictures[@]} -gt 0 ]; then
    log "${#blank_pictures[@]} picture(s) nearly all one colour:"
    printf '  %s\n' "${blank_pictures[@]}" >&2
fi
