#!/usr/bin/env bash
# Plants, from the Linux side, the directory link of the Chrome profile tests:
# <LocalAppData>\Google\Chrome\User Data\Default\Cache\Linked points at a decoy
# folder elsewhere on the prefix's drive C:, which Wine shows as a reparse
# point. A second tree, C:\webscrub-copy-links\, holds links where the cleaner
# puts its copies and backups, and a database that is itself a link.
# plant-profile-link.sh <wine prefix> plant|remove
set -euo pipefail
prefix=${1:?wine prefix}
action=${2:?plant or remove}
drive_c="$prefix/drive_c"
[ -f "$prefix/.altivo-ready" ] && [ -d "$drive_c" ] || { echo "not a prepared test prefix: $prefix" >&2; exit 1; }
local_dir="$drive_c/users/$(id -un)/AppData/Local"
chrome="$local_dir/Google/Chrome"
decoy="$drive_c/webscrub-link-decoy"
copies="$drive_c/webscrub-copy-links"
copies_profile="$copies/Local/Google/Chrome/User Data/Default"
case "$action" in
plant)
    mkdir -p "$chrome/User Data/Default/Cache" "$decoy"
    printf 'decoy behind a link\n' > "$decoy/keep.bin"
    ln -sfn "$decoy" "$chrome/User Data/Default/Cache/Linked"
    mkdir -p "$copies_profile"
    printf 'decoy behind a copy name\n' > "$copies/decoy.bin"
    for name in "History copy" "Cookies backup" "Web Data"; do
        ln -sfn "$copies/decoy.bin" "$copies_profile/$name"
    done
    ;;
remove)
    # rm never follows the link: the decoy goes on its own.
    rm -rf "$chrome" "$decoy" "$copies"
    ;;
*)
    echo "unknown action $action" >&2; exit 2 ;;
esac
