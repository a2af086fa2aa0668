#!/usr/bin/env bash
# Plants or removes the linked decoys of the installed-software store's reset
# in the prefix of one x86_64 build folder, as C:\softrefresh-fixture\ in the
# real drive C (not below C:\Altivo, itself a link). Links are made from the
# Linux side: Wine shows the directory link as a reparse point and the file
# link as a plain file. Both are named as program icons are.
# Usage: plant-links.sh plant|remove <build folder>
set -euo pipefail
action=${1:?plant or remove}
build=${2:?build folder}
root="$build/wineprefix/drive_c/softrefresh-fixture"
icon_a=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
icon_b=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb

# rm -r removes links themselves, never what they point at.
rm -rf -- "$root"
if [ "$action" = plant ]; then
    mkdir -p "$root/targets/linked-dir" "$root/store"
    printf 'icon behind a directory link\n' >"$root/targets/linked-dir/cccccccccccccccccccccccccccccccc.png"
    printf 'icon behind a file link\n' >"$root/targets/linked-file.png"
    ln -s ../targets/linked-dir "$root/store/$icon_a.png"
    ln -s ../targets/linked-file.png "$root/store/$icon_b.png"
    ln -s ../targets/linked-dir "$root/store/linked-folder"
fi
