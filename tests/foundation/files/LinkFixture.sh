#!/usr/bin/env bash
# Plants or removes the linked-folder tree of the file-system item tests in
# one x86_64 build folder. The link is made from the Linux side, where Wine
# shows a directory link as a reparse point; the tests reach the tree as
# C:\Altivo\link-fixture\.
# Usage: LinkFixture.sh plant|remove <build folder>
set -euo pipefail
action=${1:?plant or remove}
build=${2:?build folder}
root="$build/bin/link-fixture"

# rm -r removes links themselves, never what they point at.
rm -rf -- "$root"
if [ "$action" = plant ]; then
    mkdir -p "$root/target/deep" "$root/victim/sub"
    echo keep >"$root/target/keep.txt"
    echo keep >"$root/target/deep/keep.txt"
    echo inner >"$root/victim/sub/inner.txt"
    ln -s ../../target "$root/victim/sub/link"
    ln -s target "$root/linked"
fi
