#!/usr/bin/env bash
# scripts/check-installation.sh on planted installations of the shipped file
# list: every binary is read by the objdump of its own machine type, so a debug
# 64-bit boot program in the i686 installation fails it, and so does a binary
# that cannot be read at all. It needs no build and no Wine.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo 'int main() { return 0; }' >"$work/tiny.cpp"
for arch in i686 x86_64; do
    "$arch-w64-mingw32-g++" -O1 -s -o "$work/$arch-stripped.exe" "$work/tiny.cpp"
done
x86_64-w64-mingw32-g++ -g -O1 -o "$work/x86_64-debug.exe" "$work/tiny.cpp"

# An i686 installation as the build lays it out: its 64-bit boot programs are
# x86-64 binaries, everything else i686; files that are no binaries are empty.
plant() {
    local installation=$work/build/i686/installation
    rm -rf "$work/build"
    while IFS= read -r file; do
        mkdir -p "$installation/$(dirname "$file")"
        case "$file" in
        *_64.exe) cp "$work/x86_64-stripped.exe" "$installation/$file" ;;
        *.exe | *.dll) cp "$work/i686-stripped.exe" "$installation/$file" ;;
        *) : >"$installation/$file" ;;
        esac
    done <"$top/tests/golden/installation.txt"
}

failures=0
# what replaces the boot program | expected status | words the check must say
while IFS='|' read -r planted expected says; do
    [ -z "$planted" ] && continue
    plant
    boot=$work/build/i686/installation/modules/Hivetidy/BootcompactWin7_64.exe
    case "$planted" in
    debug) cp "$work/x86_64-debug.exe" "$boot" ;;
    garbage) head -c 4096 /dev/urandom >"$boot" ;;
    truncated) head -c 300 "$work/x86_64-stripped.exe" >"$boot" ;;
    esac
    status=0
    said=$(bash "$top/scripts/check-installation.sh" "$work/build/i686" 2>&1) || status=$?
    if [ "$status" != "$expected" ] || ! grep -q -- "$says" <<<"$said"; then
        echo "FAILED: $planted: status $status, want $expected; said: $said"
        failures=$((failures + 1))
    fi
done <<'EOF'
stripped|0|none with debug information
debug|1|carry debug information or a symbol table: modules/Hivetidy/BootcompactWin7_64.exe
garbage|1|cannot be read as Windows programs or DLLs: modules/Hivetidy/BootcompactWin7_64.exe
truncated|1|cannot be read as Windows programs or DLLs: modules/Hivetidy/BootcompactWin7_64.exe
EOF
[ "$failures" -eq 0 ]
