#!/usr/bin/env bash
# Plants or removes the linked decoys of the junk cleaner's tests in the
# prefix of one x86_64 build folder, as C:\junk-fixture\ in the real drive C
# (not below C:\Altivo, itself a link). Links are made from the Linux side:
# Wine shows the directory link as a reparse point and the file link as a
# plain file, and resolves the final path of both to their targets.
# Usage: plant-links.sh plant|remove <build folder>
set -euo pipefail
action=${1:?plant or remove}
build=${2:?build folder}
root="$build/wineprefix/drive_c/junk-fixture"

# rm -r removes links themselves, never what they point at.
rm -rf -- "$root"
if [ "$action" = plant ]; then
    mkdir -p "$root/decoys/linked-dir" "$root/links"
    printf 'decoy behind a directory link\n' >"$root/decoys/linked-dir/inner.tmp"
    printf 'decoy behind a file link\n' >"$root/decoys/linked-file.tmp"
    ln -s ../decoys/linked-dir "$root/links/dirlink"
    ln -s ../decoys/linked-file.tmp "$root/links/filelink.tmp"
fi
