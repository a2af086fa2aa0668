# Pictures of the display for scripts/screenshots.sh and scripts/run.sh;
# sourced after common.sh, with DISPLAY set:
#   photograph <file.png> [window id]   the screen (or one window); a picture that stays
#                                       nearly all one colour is reported as blank
#   photograph_settled <file.png> <seconds> [window id]   the same once the screen stopped moving
#   window_of <program file name>       the id of the program's largest window, e.g. altivo.exe
#   wait_for_window <program file name> <pid> <seconds>   until that window is on the screen
#   blank_reason <file.png> [WxH+X+Y]   why a picture looks blank, or nothing
#   blank_pictures                      the blank pictures taken so far
# A screen that its program has just drawn reaches the display a moment later:
# a picture of one colour is taken again for this long before it is reported.
picture_redraw_seconds=${picture_redraw_seconds:-10}
# A picture is blank when its commonest colour covers more than this share of
# its pixels, in thousandths, counted over the windows' part of the screen
# with the empty screen around them trimmed; or when it holds fewer colours
# than this, as any text or art brings the shades of its smoothed edges.
picture_blank_permille=995
picture_least_colours=8
blank_pictures=()

# Why a picture looks blank, or nothing when it does not. An area given (such
# as Wine's tray bar, which stands on a screen whatever else shows) counts as
# empty screen: it is painted over in the colour of the picture's lower left
# corner before the colours are counted.
blank_reason() { # <picture> [WxH+X+Y]
    local cover=()
    if [[ ${2:-} =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]]; then
        local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]} screen
        screen=$(/usr/bin/convert "$1" -format '%[pixel:p{0,h-1}]' info: 2>/dev/null || echo black)
        cover=(-fill "$screen" -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
    fi
    # /usr/bin/convert is ImageMagick's own.
    /usr/bin/convert "$1" "${cover[@]}" -trim +repage -format %c histogram:info:- 2>/dev/null |
        awk -v permille="$picture_blank_permille" -v least="$picture_least_colours" '
            { n = $1 + 0; total += n; colours++; if (n > most) most = n }
            END {
                if (!total) print "it could not be read"
                else if (most * 1000 >= total * permille)
                    printf "nearly all one colour (%.1f %% of its pixels)\n", most * 100 / total
                else if (colours < least) printf "only %d colours, nothing drawn on them\n", colours
            }'
}

# Wine's own tray bar ("Wine System Tray", where icons go without Wine's
# shell) on the screen, as WxH+X+Y, or nothing.
tray_bar_place() {
    xwininfo -display "$DISPLAY" -root -tree 2>/dev/null |
        awk '/"Wine System Tray"/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[-+]/) { print $i; exit } }'
}

photograph() { # <file.png> [window id]
    local file=$1 until=$((SECONDS + picture_redraw_seconds)) blank bar=""
    mkdir -p "$(dirname "$file")"
    # A screen that shows nothing but the tray bar is blank.
    [ "${2:-root}" = root ] && bar=$(tray_bar_place)
    while :; do
        if ! import -display "$DISPLAY" -window "${2:-root}" "$file" 2>/dev/null; then
            log "no screenshot: import could not read display $DISPLAY"
            return 1
        fi
        blank=$(blank_reason "$file" "$bar")
        [ -z "$blank" ] && break
        if [ $SECONDS -ge $until ]; then
            report_blank "$file" "$blank"
            break
        fi
        sleep 0.5
    done
    log "screenshot: $file"
}

report_blank() { # <picture> <reason>
    log "BLANK: $1: $2"
    blank_pictures+=("$1")
}

# Photographs a screen that moves for a while (a page sliding in, rows
# filling after a check) once less than this share of its pixels, in
# thousandths, changed within a second, or when the time has passed: a
# widget that shows a live reading never stands still.
picture_settled_permille=5
photograph_settled() { # <file.png> <seconds> [window id]
    local file=$1 until=$((SECONDS + $2)) before="$1.before.png" changed pixels
    import -display "$DISPLAY" -window "${3:-root}" "$before" 2>/dev/null || true
    while [ $SECONDS -lt "$until" ]; do
        sleep 1
        import -display "$DISPLAY" -window "${3:-root}" "$file" 2>/dev/null || break
        changed=$(/usr/bin/compare -metric AE "$before" "$file" null: 2>&1 || true)
        # Width times height by the shell: ImageMagick's own product of a screen's
        # size comes in exponent form (1.31072e+06), which the shell cannot count with.
        pixels=$(($(identify -format '%w*%h' "$file" 2>/dev/null || echo 0)))
        if [[ $changed =~ ^[0-9]+$ ]] && [ $((changed * 1000)) -lt $((pixels * picture_settled_permille)) ]; then
            break
        fi
        mv -f "$file" "$before"
    done
    rm -f "$before"
    photograph "$file" "${3:-root}"
}

# Lines such as: 0xc00001 "Title": ("altivo.exe" "altivo.exe")  1056x673+112+185  +112+185
window_of() { # <program file name>
    xwininfo -display "$DISPLAY" -root -tree |
        awk -v program="\"$1\"" 'index(tolower($0), program) {
                for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, size, /[x+]/); area = size[1] * size[2] }
                if (area > best) { best = area; id = $1 }
            }
            END { if (best > 1) print id }'
}

# Waits until the program's largest window is on the screen (mapped and
# viewable); false when the program ended or the time passed first.
wait_for_window() { # <program file name> <pid> <seconds>
    local deadline=$((SECONDS + $3)) window
    while :; do
        window=$(window_of "$1")
        if [ -n "$window" ] && xwininfo -display "$DISPLAY" -id "$window" 2>/dev/null | grep -q 'IsViewable'; then
            return 0
        fi
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$2" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
}
