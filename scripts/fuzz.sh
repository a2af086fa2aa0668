#!/usr/bin/env bash
# Mutation run of one reader under Wine:
#   fuzz.sh NAME [COUNT] [SEED]
#   fuzz.sh NAME growth
# NAME is a reader of outside input (run without one for the list); COUNT
# inputs (default 1000) are made from the samples in tests/golden with the
# given SEED (default 1), so a run is repeated exactly by its seed. An input
# that crashes the reader, makes it throw, or is still read after the hang
# guard fails the run and is saved to build/x86_64/bin/fuzz-findings (one that
# takes over 2 s is saved and named as slow); input N alone runs again with
#   fuzz.sh NAME 1 SEED N
# "growth" prints the times of a reader with a growth input at 1, 16 and 64
# times its base size beside a raw read of the same bytes (tests/fuzz/NOTES.md).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

bash "$here/setup.sh"
dir="$ALTIVO_BUILD/x86_64"
[ -f "$dir/build.ninja" ] || bash "$here/build.sh" x86_64
cmake --build "$dir" --target reader_fuzz test_goldens -j "${ALTIVO_JOBS:-$(nproc)}"
bash "$here/wine-prefix.sh" "$dir"

source "$here/wine-env.sh" "$dir"
foreign=$(altivo_foreign_drives)
if [ -n "$foreign" ]; then
    log "REFUSED: the test prefix maps drive(s) $foreign; only C: may exist"
    exit 97
fi
cd "$dir/bin"
"$WINE64" 'C:\Altivo\reader_fuzz.exe' "$@" </dev/null 9>&-
