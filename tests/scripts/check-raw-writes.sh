#!/usr/bin/env bash
# scripts/check-sources.sh's rule on raw file writes and folders made, on a small tree of its
# own: each case one file with one call, planted in product code or elsewhere.
# The check must name exactly the raw writes that no allow-list entry names,
# refuse an entry without its reason and one that allows nothing, and pass once
# they are gone. Last, the repository's own sources must pass with its list.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$top/scripts/check-raw-writes.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"

# file @ the call's text @ refused or ok
cases='
modules/heat/Log.cpp @ CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr); @ refused
modules/heat/Cfg.cpp @ WritePrivateProfileStringW(L"s", L"k", L"v", file.c_str()); @ refused
modules/heat/Copy.cpp @ CopyFileW(from.c_str(), to.c_str(), FALSE); @ refused
modules/heat/Move.cpp @ ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING); @ refused
modules/heat/Reboot.cpp @ MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); @ ok
modules/heat/Link.cpp @ CreateHardLinkW(link.c_str(), target.c_str(), nullptr); @ refused
modules/heat/Rename.cpp @ SetFileInformationByHandle(file, FileRenameInfo, info, size); @ refused
modules/heat/Delete.cpp @ SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof(info)); @ ok
tray/frame/Made.cpp @ CreateFileW(path, GENERIC_READ,\n    0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr); @ refused
tray/frame/Variable.cpp @ CreateFileW(path, access, 0, nullptr, OPEN_EXISTING, 0, nullptr); @ refused
tray/frame/Read.cpp @ CreateFileW(path, GENERIC_READ | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr); @ ok
tray/frame/Query.cpp @ CreateFileW(path, FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr); @ ok
main/app/Append.cpp @ _wfopen(path, L"ab"); @ refused
main/app/Mode.cpp @ _wfopen(path, mode); @ refused
main/app/Reads.cpp @ _wfopen(path, L"rb"); @ ok
main/app/Stream.cpp @ std::ofstream out(path); @ refused
main/app/Member.cpp @ ini.WritePrivateProfileStringW(L"s", L"k", L"v"); @ ok
main/app/Pointer.cpp @ m_content->CopyFileW(a, b); @ ok
main/app/Comment.cpp @ // CopyFileW(a, b, FALSE) is what this replaced @ ok
main/app/Text.cpp @ Trace(L"CopyFileW(a, b) failed"); @ ok
outside/lib/Allowed.cpp @ CopyFileW(from.c_str(), to.c_str(), FALSE); @ ok
tests/heat/WriteTest.cpp @ CopyFileW(from.c_str(), to.c_str(), FALSE); @ ok
platform/DataFolderDoor.cpp @ CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr); @ ok
modules/heat/Folder.cpp @ CreateDirectoryW(folder.c_str(), nullptr); @ refused
modules/heat/FolderA.cpp @ ::CreateDirectoryA(folder, nullptr); @ refused
modules/heat/FolderEx.cpp @ CreateDirectoryExW(model, folder, nullptr); @ refused
modules/heat/Shell.cpp @ SHCreateDirectoryExW(nullptr, folder, nullptr); @ refused
main/app/Mkdir.cpp @ _wmkdir(folder); @ refused
main/app/Posix.cpp @ mkdir(folder); @ refused
main/app/Item.cpp @ item.CreateDirectory(); @ ok
main/app/Door.cpp @ (void)MakeOneFolder(folder); @ ok
outside/lib/Made.cpp @ CreateDirectoryW(folder.c_str(), &attributes); @ ok
'
expected=()
while IFS='@' read -r file call verdict; do
    file=${file% }
    call=${call# }
    call=${call% }
    verdict=${verdict# }
    [ -n "$file" ] || continue
    mkdir -p "$(dirname "$file")"
    printf 'void Case()\n{\n    %b\n}\n' "$call" >"$file"
    [ "$verdict" = refused ] && expected+=("$file")
done <<<"$cases"
mapfile -t files < <(find . -name '*.cpp' | sed 's|^\./||' | sort)

cat >allowed.txt <<'EOF'
# outside the data folder
outside/lib/Allowed.cpp | CopyFileW | the user's chosen folder
outside/lib/Made.cpp | CreateDirectoryW | a folder of the temporary folder, made with its own access list
EOF
status=0
python3 "$check" allowed.txt "${files[@]}" 2>report.txt || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: raw writes passed the check (exit $status)"; cat report.txt; exit 1; }
mapfile -t named < <(sed -n 's/^  \([^:]*\):[0-9]*: .*/\1/p' report.txt | sort -u)
if [ "$(printf '%s\n' "${named[@]}")" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
    echo "FAIL: the check named other places than the planted raw writes"
    diff <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "${named[@]}") || true
    cat report.txt
    exit 1
fi

# An entry without its reason, and one that allows nothing, are refused too.
for file in "${expected[@]}"; do rm "$file"; done
mapfile -t files < <(find . -name '*.cpp' | sed 's|^\./||' | sort)
for entry in 'outside/lib/Allowed.cpp | CopyFileW |' 'outside/lib/Gone.cpp | MoveFileW | moved away long ago'; do
    printf '%s\n' "$entry" >bad.txt
    cat allowed.txt >>bad.txt
    status=0
    python3 "$check" bad.txt "${files[@]}" 2>report.txt || status=$?
    [ "$status" -eq 1 ] || { echo "FAIL: the entry '$entry' passed"; cat report.txt; exit 1; }
done
python3 "$check" allowed.txt "${files[@]}" 2>report.txt || { echo "FAIL: nothing raw is left, yet"; cat report.txt; exit 1; }

cd "$top"
mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.c')
python3 "$check" scripts/raw-writes-allowed.txt "${sources[@]}" || { echo "FAIL: the repository's sources"; exit 1; }
echo "check-raw-writes: every planted raw write named, the list's rules held, the repository passes"
