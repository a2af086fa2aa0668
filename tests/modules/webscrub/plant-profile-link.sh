#!/usr/bin/env bash
# Plants, from the Linux side, the directory link of the Chrome profile tests:
# <LocalAppData>\Google\Chrome\User Data\Default\Cache\Linked points at a decoy
# folder elsewhere on the prefix's drive C:, which Wine shows as a reparse
# point. plant-profile-link.sh <wine prefix> plant|remove
set -euo pipefail
prefix=${1:?wine prefix}
action=${2:?plant or remove}
drive_c="$prefix/drive_c"
[ -f "$prefix/.altivo-ready" ] && [ -d "$drive_c" ] || { echo "not a prepared test prefix: $prefix" >&2; exit 1; }
local_dir="$drive_c/users/$(id -un)/AppData/Local"
chrome="$local_dir/Google/Chrome"
decoy="$drive_c/webscrub-link-decoy"
case "$action" in
plant)
    mkdir -p "$chrome/User Data/Default/Cache" "$decoy"
    printf 'decoy behind a link\n' > "$decoy/keep.bin"
    ln -sfn "$decoy" "$chrome/User Data/Default/Cache/Linked"
    ;;
remove)
    # rm never follows the link: the decoy goes on its own.
    rm -rf "$chrome" "$decoy"
    ;;
*)
    echo "unknown action $action" >&2; exit 2 ;;
esac
