#!/usr/bin/env bash
# Creates the Wine prefix of an x86_64 build folder and keeps it safe: Wine
# maps Z: to the Linux root and tests run as root, so a scan of "all fixed
# drives" would walk (and a cleaner could delete) the host's files. Every
# drive but C: is removed, and every link under drive_c that leads out of the
# prefix (Wine's links of the user's folders to the Linux home folder) becomes
# an empty folder of its own; the run wrapper refuses to start if either is back.
# Usage: wine-prefix.sh <x86_64 build folder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
source "$here/wine-env.sh" "${1:?build folder}"

remove_foreign_drives() {
    local d
    for d in $(altivo_foreign_drives); do rm -f "$WINEPREFIX/dosdevices/$d"; done
}

# rm removes the link itself, never what it points at.
replace_outside_links() {
    local link
    while IFS= read -r link; do
        rm -f -- "$link"
        mkdir -p -- "$link"
    done < <(altivo_outside_links)
}

create() {
    log "creating Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1 </dev/null 9>&- || true
    "$WINESERVER" -w
    remove_foreign_drives
    # Debian's Wine does not find the fonts of fonts-wine by itself.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # Services such as the Task Scheduler start only from the second boot on.
    "$WINE64" wineboot >/dev/null 2>&1 </dev/null 9>&- || true
    "$WINESERVER" -w
    remove_foreign_drives
    replace_outside_links
    touch "$WINEPREFIX/.altivo-ready"
}

(
    exec 9>"$altivo_build_dir/wineprefix.lock"
    flock 9
    [ -f "$WINEPREFIX/.altivo-ready" ] || create
    remove_foreign_drives
    replace_outside_links
    ln -sfn "$altivo_build_dir/bin" "$WINEPREFIX/drive_c/Altivo"
    # The product installation, where an installer would put it, with the user
    # content folder its install.cfg names.
    ln -sfn "$altivo_build_dir/installation" "$WINEPREFIX/drive_c/Program Files/Altivo"
    mkdir -p "$WINEPREFIX/drive_c/ProgramData/Corvanti/Altivo"
)
