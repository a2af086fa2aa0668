#!/usr/bin/env bash
# Bootcompact runs before Win32 exists: every image of it must be a
# native-subsystem program importing from ntdll.dll alone. Checks the image of
# each built architecture and the shipped copies, each "_32" one an i386 image
# and each "_64" one an x86-64 image.
#   check-native.sh [build folder...] (default: build/i686 and build/x86_64, those that exist)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
builds=("$@")
if [ ${#builds[@]} = 0 ]; then
    for arch in i686 x86_64; do
        [ -d "$ALTIVO_BUILD/$arch" ] && builds+=("$ALTIVO_BUILD/$arch")
    done
fi
failed=0
checked=0
for build in "${builds[@]}"; do
    build=$(altivo_absolute "$build")
    for image in "$build/bootcompact/image/Bootcompact.exe" "$build"/bin/modules/Hivetidy/Bootcompact*_64.exe \
        "$build"/bin/modules/Hivetidy/Bootcompact*_32.exe; do
        if [ ! -f "$image" ]; then
            echo "check-native: $image was not built" >&2; failed=1; continue
        fi
        dump=$(x86_64-w64-mingw32-objdump -p "$image" 2>/dev/null || i686-w64-mingw32-objdump -p "$image")
        if ! grep -q "^Subsystem[[:space:]]*00000001" <<<"$dump"; then
            echo "check-native: $image is not a native-subsystem image" >&2; failed=1
        fi
        case "$image" in
            *_32.exe) machine=pei-i386 ;;
            *_64.exe) machine=pei-x86-64 ;;
            *) machine= ;;
        esac
        if [ -n "$machine" ] && ! grep -q "file format $machine\$" <<<"$dump"; then
            echo "check-native: $image is not a $machine image" >&2; failed=1
        fi
        others=$(grep "DLL Name:" <<<"$dump" | awk '{print tolower($3)}' | grep -v '^ntdll\.dll$' || true)
        if [ -n "$others" ] || ! grep -q "DLL Name:" <<<"$dump"; then
            echo "check-native: $image imports from more than ntdll.dll:" $others >&2; failed=1
        fi
        checked=$((checked + 1))
    done
done
[ $failed = 0 ] && log "native images: $checked checked, native subsystem and ntdll.dll alone"
exit $failed
