#!/usr/bin/env bash
# Runs one x86_64 program under Wine in its build folder's safe prefix:
#   wine-run.sh <build folder> <Linux path of the program> [arguments]
# Inside the prefix the bin folder (the test installation) is C:\Altivo and
# the product installation is C:\Program Files\Altivo.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env.sh" "$1"
exe=$(realpath -ms -- "$2")
shift 2
bin="$altivo_build_dir/bin"
installation="$altivo_build_dir/installation"

# A prefix that scripts/wine-prefix.sh did not make would be made by Wine
# itself, with Z: mapped to the Linux root, before the check below could see it.
if [ ! -f "$WINEPREFIX/.altivo-ready" ]; then
    echo "REFUSED: $WINEPREFIX is not prepared; run scripts/wine-prefix.sh $1 first" >&2
    exit 97
fi
foreign=$(altivo_foreign_drives)
if [ -n "$foreign" ]; then
    echo "REFUSED: the test prefix maps drive(s) $foreign; only C: may exist" >&2
    exit 97
fi
outside=$(altivo_outside_links | head -n 3)
if [ -n "$outside" ]; then
    echo "REFUSED: links under the test prefix's drive C: lead out of it (run scripts/wine-prefix.sh $altivo_build_dir):" >&2
    printf '%s\n' "$outside" >&2
    exit 97
fi
case "$exe" in
    "$bin"/*) win="C:\\Altivo\\$(printf '%s' "${exe#"$bin"/}" | tr / '\\')" ;;
    "$installation"/*) win="C:\\Program Files\\Altivo\\$(printf '%s' "${exe#"$installation"/}" | tr / '\\')" ;;
    *) echo "REFUSED: $exe is outside $bin and $installation" >&2; exit 98 ;;
esac

# Wine moves recycled files to the Linux user's XDG trash: keep them inside
# the prefix, where the tests look for them (C:\xdg-data\Trash\files).
export XDG_DATA_HOME="$WINEPREFIX/drive_c/xdg-data"
mkdir -p "$XDG_DATA_HOME"

# Wine's services inherit our stdio; give them a file, not the caller's
# pipe, or the caller waits seconds for the pipe to close.
out=$(mktemp "$TMPDIR/run.XXXXXX")
"$WINE64" "$win" "$@" >"$out" 2>&1 </dev/null 9>&-
rc=$?
cat "$out"
# A test program prints before its first test; silence with a failure means
# Wine itself could not start it, which the code alone would not tell.
case "$exe" in
    *_tests.exe)
        if [ $rc -ne 0 ] && [ ! -s "$out" ]; then
            echo "wine-run: $win exited with code $rc and printed nothing" >&2
        fi
        ;;
esac
rm -f "$out"
exit $rc
