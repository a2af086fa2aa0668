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
