#!/usr/bin/env bash
# scripts/check-sources.sh on a small tree of its own: one file per case, each
# with one include, planted where the layering allows it or forbids it. The
# check must name exactly the forbidden ones and fail; with those removed it
# must pass. Then the same for links, in a build folder whose ninja file has a
# program or DLL per case. Last, the repository's own includes must pass.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/scripts"
cp "$top/scripts/check-sources.sh" "$top/scripts/check-layers.py" "$top/scripts/check-raw-writes.py" \
    "$top/scripts/common.sh" "$tree/scripts/"
touch "$tree/scripts/raw-writes-allowed.txt"
cp "$top/.clang-format" "$tree/"

# The headers the cases include.
for header in platform/Handles.h outside/lib/include/Lib.h outside/lib/Private.h foundation/text/Text.h \
    toolkit/controls/Ctrl.h framework/module/Worker.h modules/clean/Engine.h bundles/common/Bundle.h \
    main/app/Markers.h tray/frame/Frame.h tests/support/Sandbox.h bootcompact/core/NtLayer.h \
    modules/common/software/Products.h modules/softrefresh/module/ProductsExport.h \
    modules/softrefresh/page/PageRules.h modules/appremover/module/Borrow.h; do
    mkdir -p "$tree/$(dirname "$header")"
    printf '#pragma once\n' >"$tree/$header"
done

# source | header | ok or up
cases='
platform/Wnd.cpp|outside/lib/include/Lib.h|ok
platform/Dc.cpp|outside/lib/Private.h|up
outside/lib/Lib.cpp|platform/Handles.h|ok
outside/lib/Lib2.cpp|foundation/text/Text.h|up
outside/lib/include/Contract.h|toolkit/controls/Ctrl.h|up
foundation/text/Text.cpp|platform/Handles.h|ok
foundation/identity/Start.cpp|toolkit/controls/Ctrl.h|up
toolkit/controls/Ctrl.cpp|framework/module/Worker.h|up
framework/module/Worker.cpp|toolkit/controls/Ctrl.h|ok
modules/clean/Engine.cpp|framework/module/Worker.h|ok
modules/clean/Page.cpp|bundles/common/Bundle.h|up
bundles/common/Bundle.cpp|modules/clean/Engine.h|up
main/app/Main.cpp|bundles/common/Bundle.h|ok
main/app/Start.cpp|modules/clean/Engine.h|ok
tray/app/TrayApp.cpp|main/app/Markers.h|up
main/window/Window.cpp|tray/frame/Frame.h|up
tray/resources/Tray.rc|main/app/Markers.h|up
framework/module/Probe.cpp|tests/support/Sandbox.h|up
tests/modules/EngineTest.cpp|tray/frame/Frame.h|ok
tests/tray/FrameTest.cpp|tests/support/Sandbox.h|ok
bench/regscan/Bench.cpp|tests/support/Sandbox.h|ok
bootcompact/core/Flow.cpp|bootcompact/core/NtLayer.h|ok
bootcompact/core/Log.cpp|platform/Handles.h|up
bootcompact/native/Entry.cpp|outside/lib/include/Lib.h|up
bootcompact/harness/Harness.cpp|tests/support/Sandbox.h|up
modules/hivetidy/Setup.cpp|bootcompact/core/NtLayer.h|up
main/app/Boot.cpp|bootcompact/core/NtLayer.h|up
bench/boot/Bench.cpp|bootcompact/core/NtLayer.h|up
tests/bootcompact/FlowTest.cpp|bootcompact/core/NtLayer.h|ok
bootcompact/core/Sweep.cpp|modules/clean/Engine.h|up
bootcompact/core/Hive.cpp|framework/module/Worker.h|up
modules/clean/Shared.cpp|modules/common/software/Products.h|ok
modules/clean/Borrow.cpp|modules/softrefresh/module/ProductsExport.h|up
modules/clean/Rules.cpp|modules/appremover/module/Borrow.h|up
modules/common/software/Lists.cpp|modules/clean/Engine.h|up
modules/appremover/module/Borrow.cpp|modules/softrefresh/module/ProductsExport.h|ok
modules/appremover/page/Item.cpp|modules/softrefresh/page/PageRules.h|up
modules/softrefresh/module/Lend.cpp|modules/appremover/module/Borrow.h|up
tests/modules/appremover/PageTest.cpp|modules/softrefresh/page/PageRules.h|ok
'
expected=()
while IFS='|' read -r source header verdict; do
    [ -n "$source" ] || continue
    mkdir -p "$tree/$(dirname "$source")"
    printf '#include "%s"\n' "$header" >"$tree/$source"
    [ "$verdict" = up ] && expected+=("$source:1: $header")
done <<<"$cases"

cd "$tree"
git init -q .
git add -A
status=0
bash scripts/check-sources.sh 2>report.txt >/dev/null || status=$?
if [ "$status" -eq 0 ]; then
    echo "FAIL: the check passed a tree with includes that reach up a layer" >&2
    exit 1
fi
found=$(sed -n 's/^  //p' report.txt | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$found" != "$want" ]; then
    echo "FAIL: the check named other includes than the planted ones" >&2
    diff <(echo "$want") <(echo "$found") >&2 || true
    cat report.txt >&2
    exit 1
fi

# With the forbidden includes gone the same tree passes.
for line in "${expected[@]}"; do
    git rm -q -f "${line%%:*}"
done
if ! bash scripts/check-sources.sh >/dev/null 2>report.txt; then
    echo "FAIL: the check refused a tree whose includes all keep to the layering" >&2
    cat report.txt >&2
    exit 1
fi

# The link edges as CMake writes them: a static library's objects lie below its
# target's folder, a binary's after its rule, the libraries it links after "|".
mkdir -p build
library() { printf 'build lib/lib%s.a: CXX_STATIC_LIBRARY_LINKER__%s_ %s/CMakeFiles/%s.dir/A.cpp.obj\n' "$1" "$1" "$2" "$1"; }
binary() { printf 'build bin/%s: CXX_SHARED_LIBRARY_LINKER__%s_ %s/CMakeFiles/%s.dir/B.cpp.obj | %s\n' "$1" "$1" "$2" "$1" "$3"; }
{
    library altivo_host main
    library altivo_tray tray
    library altivo_bundle bundles
    library altivo_framework framework
    library altivo_test_support tests/support
    library bootcompact_core bootcompact
    library altivo_software_list modules/common/software
    library altivo_softrefresh_module modules/softrefresh
    binary Vidararid.exe tray "lib/libaltivo_tray.a lib/libaltivo_host.a lib/libaltivo_framework.a"
    binary Altivo.exe main "lib/libaltivo_host.a lib/libaltivo_bundle.a"
    binary Clean.dll modules/clean "lib/libaltivo_framework.a lib/libaltivo_test_support.a"
    binary tray_tests.exe tests "lib/libaltivo_tray.a lib/libaltivo_host.a lib/libaltivo_test_support.a"
    binary Bootcompact.exe bootcompact "lib/libbootcompact_core.a lib/libaltivo_framework.a"
    binary Hivetidy.dll modules/hivetidy "lib/libaltivo_framework.a lib/libbootcompact_core.a"
    binary bootcompact_tests.exe tests "lib/libbootcompact_core.a lib/libaltivo_test_support.a"
    binary Softrefresh.dll modules/softrefresh "lib/libaltivo_softrefresh_module.a lib/libaltivo_software_list.a"
    binary Appremover.dll modules/appremover "lib/libaltivo_software_list.a lib/libaltivo_softrefresh_module.a"
    binary appremover_tests.exe tests/modules/appremover "lib/libaltivo_softrefresh_module.a"
} >build/build.ninja
linked=("bin/Vidararid.exe (tray/) links lib/libaltivo_host.a (main/)"
    "bin/Clean.dll (modules/clean/) links lib/libaltivo_test_support.a (tests/)"
    "bin/Bootcompact.exe (bootcompact/) links lib/libaltivo_framework.a (framework/)"
    "bin/Hivetidy.dll (modules/hivetidy/) links lib/libbootcompact_core.a (bootcompact/)"
    "bin/Appremover.dll (modules/appremover/) links lib/libaltivo_softrefresh_module.a (modules/softrefresh/)")
status=0
bash scripts/check-sources.sh build 2>report.txt >/dev/null || status=$?
found=$(sed -n 's/^  //p' report.txt | sort)
want=$(printf '%s\n' "${linked[@]}" | sort)
if [ "$status" -eq 0 ] || [ "$found" != "$want" ]; then
    echo "FAIL: the check did not refuse exactly the links that reach up a layer" >&2
    diff <(echo "$want") <(echo "$found") >&2 || true
    cat report.txt >&2
    exit 1
fi
sed -i '/Vidararid\|Clean.dll\|Bootcompact.exe\|Hivetidy.dll\|Appremover.dll/d' build/build.ninja
if ! bash scripts/check-sources.sh build >/dev/null 2>report.txt; then
    echo "FAIL: the check refused links that keep to the layering" >&2
    cat report.txt >&2
    exit 1
fi
# The repository's own includes keep to the rule.
mapfile -t tracked < <(git -C "$top" ls-files -- '*.cpp' '*.h' '*.c' '*.rc')
if ! (cd "$top" && python3 scripts/check-layers.py "${tracked[@]}") 2>report.txt; then
    echo "FAIL: the repository's own includes break the layering" >&2
    cat report.txt >&2
    exit 1
fi
echo "check-sources: ${#expected[@]} planted includes and ${#linked[@]} links refused, the rest and the repository's own passed"
