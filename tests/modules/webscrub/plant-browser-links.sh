#!/usr/bin/env bash
# Plants, from the Linux side, the links of the Firefox, Internet Explorer,
# Edge, Flash and Silverlight tests below C:\webscrub-browsers\ (Wine shows a
# directory link as a reparse point and a file link as a plain file). Every
# link points at a decoy in C:\webscrub-browsers-decoy\, which must stay whole.
# plant-browser-links.sh <wine prefix> plant|remove
set -euo pipefail
prefix=${1:?wine prefix}
action=${2:?plant or remove}
drive_c="$prefix/drive_c"
[ -f "$prefix/.altivo-ready" ] && [ -d "$drive_c" ] || { echo "not a prepared test prefix: $prefix" >&2; exit 1; }
root="$drive_c/webscrub-browsers"
decoy="$drive_c/webscrub-browsers-decoy"
# Folders whose "Linked" entry is a directory link and "linked-file" a file link.
link_folders=(
    "Local/mozilla/firefox/Profiles/abc.default/cache2/entries"
    "IE/Cookies"
    "Local/Packages/Microsoft.MicrosoftEdge_8wekyb3d8bbwe/AC/MicrosoftEdge/Cache"
    "Roaming/macromedia/flash player/#SharedObjects/X7Q"
    "Local/Microsoft/Silverlight/is/store"
)
case "$action" in
plant)
    mkdir -p "$decoy/files" "$decoy/profile"
    printf 'decoy behind a link\n' > "$decoy/files/keep.bin"
    printf 'decoy behind a file link\n' > "$decoy/keep-file.bin"
    for folder in "${link_folders[@]}"; do
        mkdir -p "$root/$folder"
        ln -sfn "$decoy/files" "$root/$folder/Linked"
        ln -sfn "$decoy/keep-file.bin" "$root/$folder/linked-file"
    done
    # A whole Edge package that is a link: nothing in it is the user's Edge.
    mkdir -p "$decoy/edge-package/AC/MicrosoftEdge/Cache" "$root/linkroot/Local/Packages"
    printf 'decoy package\n' > "$decoy/edge-package/AC/MicrosoftEdge/Cache/keep.bin"
    ln -sfn "$decoy/edge-package" "$root/linkroot/Local/Packages/Microsoft.MicrosoftEdge_8wekyb3d8bbwe"
    # A profile folder that is itself a link: its databases are someone else's.
    mkdir -p "$root/linked/Roaming/mozilla/firefox/Profiles"
    ln -sfn "$decoy/profile" "$root/linked/Roaming/mozilla/firefox/Profiles/linked.default"
    ;;
remove)
    # rm never follows a link: the decoys go on their own.
    rm -rf "$root" "$decoy"
    ;;
*)
    echo "unknown action $action" >&2; exit 2 ;;
esac
