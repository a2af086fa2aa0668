#!/usr/bin/env bash
# A measurement, not a ctest test: a Linux-side process swaps a folder the door
# holds for a link to a decoy and back while the one writer saves 3,000 times
# (DataFolderWritesMeasure in files_tests). Prints how many saves landed, the
# swaps made, and what the decoy and the held folder hold afterwards.
#   folder-swap-measure.sh [build folder, default build/x86_64]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
build=$(cd "${1:-$top/build/x86_64}" && pwd)
swapper="$top/tests/foundation/files/folder-swapper.py"
python3 "$swapper" start "$build"
trap 'python3 "$swapper" stop "$build"' EXIT
cd "$build/bin"
bash "$top/cmake/wine-run.sh" "$build" "$build/bin/files_tests.exe" --gtest_also_run_disabled_tests \
    --gtest_filter='DataFolderWritesMeasure.*' 2>&1 | grep -v ':fixme:'
