# Wine settings of one x86_64 build folder; sourced with the folder in $1.
# The prefix, its wineserver socket (under TMPDIR) and the bin folder that
# appears as C:\Altivo belong to that build folder alone.
# Wine takes WINEPREFIX only as an absolute path; the folder may be typed relative.
altivo_build_dir=$(realpath -ms -- "$1")
export WINEPREFIX="$altivo_build_dir/wineprefix"
export TMPDIR="$altivo_build_dir/tmp"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
mkdir -p "$TMPDIR"

# Wine maps Z: to the Linux root and tests run as root: only C: may exist.
altivo_foreign_drives() {
    local d
    for d in "$WINEPREFIX"/dosdevices/*; do
        case "$(basename "$d")" in
            c:) ;;
            [a-z]: | [a-z]::) echo "$(basename "$d")" ;;
        esac
    done
}

# Wine links the user's folders (Desktop, Documents, Downloads, ...) below
# drive_c to the Linux home folder: a scan of them would reach the host. Every
# link under drive_c whose target lies outside the prefix, one a line; the two
# the harness makes itself (C:\Altivo and C:\Program Files\Altivo, the build
# folder's bin and installation) count only when they lead anywhere else.
altivo_outside_links() {
    local prefix link target
    prefix=$(readlink -f -- "$WINEPREFIX")
    [ -d "$prefix/drive_c" ] || return 0
    while IFS= read -r -d '' link; do
        # -m: a link whose target is gone (a fixture half removed) is judged by where it points.
        target=$(realpath -m -- "$link")
        case "$link" in
            "$WINEPREFIX/drive_c/Altivo")
                [ "$target" = "$(readlink -f -- "$altivo_build_dir/bin")" ] && continue ;;
            "$WINEPREFIX/drive_c/Program Files/Altivo")
                [ "$target" = "$(readlink -f -- "$altivo_build_dir/installation")" ] && continue ;;
        esac
        case "$target" in
            "$prefix"/*) ;;
            *) printf '%s\n' "$link" ;;
        esac
    done < <(find "$WINEPREFIX/drive_c" -type l -print0 2>/dev/null)
}
