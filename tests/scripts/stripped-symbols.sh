#!/usr/bin/env bash
# A small C++ program for each shipped architecture, split the way the build
# splits every program and DLL (cmake/split-debug.sh): the binary keeps no
# debug information and no symbol table, only the link to its symbols file;
# and scripts/symbolise.sh turns a place in it ("program.exe+0x...") back into
# the C++ function, demangled, with its file and line. It needs no build and no Wine.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/site.cpp" <<'EOF'
namespace probe
{
struct Site
{
    static int Known(int value);
};
__attribute__((noinline)) int Site::Known(int value)
{
    return value * 3 + 1;
}
} // namespace probe
int main(int argc, char**)
{
    return probe::Site::Known(argc);
}
EOF

failed=0
fail() {
    echo "$1: $2" >&2
    failed=1
}

for arch in i686 x86_64; do
    triplet=$arch-w64-mingw32
    build="$work/$arch"
    mkdir -p "$build/bin"
    program="$build/bin/site.exe"
    "$triplet-g++" -g -O1 -o "$program" "$work/site.cpp"
    # Where the function lies, read before the split takes the symbol table away.
    address=$("$triplet-nm" "$program" | awk '/ _+ZN5probe4Site5KnownEi$/ {print $1}')
    base=$("$triplet-objdump" -p "$program" | awk '/^ImageBase/ {print $2}')
    bash "$top/cmake/split-debug.sh" "$triplet" "$program" "$build/bin" "$build/symbols"

    headers=$("$triplet-objdump" -f -h "$program")
    grep -q 'HAS_SYMS' <<<"$headers" && fail "$arch" "the binary keeps its symbol table"
    grep -q '\.debug_' <<<"$headers" && fail "$arch" "the binary keeps debug information"
    grep -q '\.gnu_debuglink' <<<"$headers" || fail "$arch" "the binary has no link to its symbols"
    [ -f "$build/symbols/site.exe.debug" ] || fail "$arch" "no symbols file beside the build"

    place=$(printf 'site.exe+0x%x' $((0x$address - 0x$base)))
    symbolised=$(bash "$top/scripts/symbolise.sh" "$build" "$place")
    printf '%s\n' "$symbolised"
    grep -qF 'probe::Site::Known(int)' <<<"$symbolised" || fail "$arch" "$place is not named as the demangled function"
    grep -q 'site\.cpp:[0-9]' <<<"$symbolised" || fail "$arch" "$place has no file and line"
done
exit $failed
