#!/usr/bin/env bash
# Checks the shape of the sources, not what they do:
#   - every C and C++ file is formatted as .clang-format says;
#   - every include of our own headers names its folder from the repository
#     root, in quotes (a bare name would depend on which folders a target
#     happens to put on its include path);
#   - every include keeps to the layering: a layer includes only the layers
#     below it (scripts/check-layers.py lists them); with a build folder, what
#     every program and DLL links keeps to it too;
#   - no product code writes a file by its path outside the door of the shared
#     data folder, but the places scripts/raw-writes-allowed.txt names with why
#     (scripts/check-raw-writes.py);
#   - with a configured build folder: no header name can be reached twice
#     through the include roots of one compiled file. The roots are listed.
# check-sources.sh [build folder with compile_commands.json]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
build=${1:+$(altivo_absolute "$1")}
cd "$ALTIVO_ROOT"
failed=0

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.c')

mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" |
    xargs -0 -n 16 -P "$(nproc)" sh -c 'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
    sort)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-sources: not formatted as .clang-format says (run clang-format -i on them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    failed=1
fi

# Quotes are for our own headers, always named from the root; a header of ours
# in angle brackets would be found only through some target's include path.
bare=$(printf '%s\n' "${sources[@]}" | python3 -c '
import os, re, subprocess, sys
files = sys.stdin.read().split()
ours = {os.path.basename(f) for f in files if f.endswith(".h")}
include = re.compile(r"^\s*#\s*include\s*([<\"])([^>\"]+)[>\"]")
for f in files:
    for number, line in enumerate(open(f, encoding="utf-8", errors="replace"), 1):
        m = include.match(line)
        if not m:
            continue
        quoted, name = m.group(1) == "\"", m.group(2)
        if (quoted and not os.path.isfile(name)) or (not quoted and "/" not in name and name in ours):
            print(f"{f}:{number}: {line.strip()}")
')
if [ -n "$bare" ]; then
    echo "check-sources: includes that do not name a file from the repository root:" >&2
    echo "$bare" >&2
    failed=1
fi

python3 "$here/check-raw-writes.py" "$here/raw-writes-allowed.txt" "${sources[@]}" || failed=1

mapfile -t included < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.rc')
python3 "$here/check-layers.py" "${included[@]}" || failed=1

if [ -n "$build" ] && [ -f "$build/build.ninja" ]; then
    python3 "$here/check-layers.py" --links "$build/build.ninja" || failed=1
fi
if [ -n "$build" ] && [ -f "$build/compile_commands.json" ]; then
    git ls-files -- '*.h' '*.hpp' >"$build/tracked-headers.txt"
    python3 - "$build/compile_commands.json" "$ALTIVO_ROOT" "$build/tracked-headers.txt" <<'EOF' || failed=1
import json, os, re, sys
top = os.path.normpath(sys.argv[2])
tracked = open(sys.argv[3]).read().split()

def headers(root):
    # The work tree also holds build folders and a Wine prefix: of it, only
    # what git tracks is a source.
    if root == top:
        return tracked
    return [os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names if name.endswith((".h", ".hpp"))]

roots_by_set = {}
for entry in json.load(open(sys.argv[1])):
    flags = re.findall(r'(?:^|\s)-(?:I|isystem\s*)\s*(\S+)', entry["command"])
    roots = tuple(dict.fromkeys(os.path.normpath(f) for f in flags))
    roots_by_set.setdefault(roots, []).append(entry["file"])
clash = False
for roots, files in sorted(roots_by_set.items()):
    seen = {}
    for root in roots:
        for header in headers(root):
            seen.setdefault(header, []).append(root)
    twice = {h: r for h, r in seen.items() if len(r) > 1}
    print(f"check-sources: {len(files)} files compile with the include roots: {', '.join(roots) or '(none)'}")
    for header, where in sorted(twice.items()):
        clash = True
        print(f"check-sources: {header} is reachable through {', '.join(where)}", file=sys.stderr)
sys.exit(1 if clash else 0)
EOF
fi
exit $failed
