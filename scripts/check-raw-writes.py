#!/usr/bin/env python3
"""Raw writes of files in product code.

Every file that the programs create, append to or replace below the shared
data folder goes through one door: platform/DataFolderDoor (the folders held
from the data folder's parent down, no link, no hard link) and the writers on
top of it (foundation/paths/FileReplace, foundation/files/IniFileWrite). A call
of the system that writes a file by its path anywhere else would write through
whatever a standard user planted there, so it is refused, unless the place is
named in the allow-list with why its target lies outside the shared data
folder (the user's chosen folders, the system's, a browser's profile, ...).

Refused calls:
  - CreateFileA/W with write access (GENERIC_WRITE, FILE_WRITE_DATA,
    FILE_APPEND_DATA, GENERIC_ALL, ...) or a creating disposition (CREATE_NEW,
    CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING); an access or disposition
    that is no constant counts as writing;
  - fopen, _wfopen, _wfsopen, fopen_s, _wfopen_s with a mode that writes ("w",
    "a", "+") or that is no literal; _open, _wopen, _creat, _wcreat;
  - WritePrivateProfileString/Section/Struct, CopyFile(Ex/2), MoveFile(Ex/
    WithProgress) to a target, ReplaceFile, CreateHardLink, CreateSymbolicLink;
  - a rename through a handle (SetFileInformationByHandle with FileRenameInfo,
    NtSetInformationFile) and the C++ file streams that write;
  - a folder made by its path (CreateDirectory(Ex)A/W, SHCreateDirectory(ExA/
    ExW), _mkdir, _wmkdir, mkdir): the door holds the chain, so it makes the
    missing folders below the data folder (MakeOneFolder, HeldChain::Hold).
A member function of the same name (obj.Call(), obj->Call(), Class::Call) is
no system call and is not looked at.

check-raw-writes.py ALLOW-LIST FILE... (paths from the repository root, which
is the current folder). Prints each refused call and each allow-list entry
that allows nothing (a place that no longer writes must leave the list), and
exits 1 if there is one.
"""
import re
import sys

# The door and the writers over it: where raw calls belong.
DOOR = {"platform/DataFolderDoor.cpp", "platform/DataFolderDoor.h"}
# Not product code: the tests and benchmarks, and the boot-time program, which
# runs before Win32 and has no such calls.
SKIPPED_TOPS = {"tests", "bench", "bootcompact"}

ALWAYS = {
    "WritePrivateProfileStringA", "WritePrivateProfileStringW", "WritePrivateProfileSectionA",
    "WritePrivateProfileSectionW", "WritePrivateProfileStructA", "WritePrivateProfileStructW",
    "CopyFileA", "CopyFileW", "CopyFileExA", "CopyFileExW", "CopyFile2",
    "ReplaceFileA", "ReplaceFileW", "CreateHardLinkA", "CreateHardLinkW",
    "CreateSymbolicLinkA", "CreateSymbolicLinkW", "NtSetInformationFile",
    "_open", "_wopen", "_creat", "_wcreat",
} | {
    "CreateDirectoryA", "CreateDirectoryW", "CreateDirectoryExA", "CreateDirectoryExW", "SHCreateDirectory",
    "SHCreateDirectoryExA", "SHCreateDirectoryExW", "_mkdir", "_wmkdir", "mkdir",
}
MOVES = {"MoveFileA", "MoveFileW", "MoveFileExA", "MoveFileExW", "MoveFileWithProgressA", "MoveFileWithProgressW"}
CREATES = {"CreateFileA", "CreateFileW"}
# fopen-like calls and the index of their mode argument.
OPENS = {"fopen": 1, "_wfopen": 1, "_fsopen": 1, "_wfsopen": 1, "fopen_s": 2, "_wfopen_s": 2}
RENAMES = {"SetFileInformationByHandle"}
STREAMS = re.compile(r"(?<![<\w])(?:std::)?w?o?fstream\b")

WRITE_ACCESS = {"GENERIC_WRITE", "GENERIC_ALL", "FILE_WRITE_DATA", "FILE_APPEND_DATA", "FILE_GENERIC_WRITE",
                "FILE_ALL_ACCESS", "MAXIMUM_ALLOWED"}
READ_ACCESS = {"GENERIC_READ", "GENERIC_EXECUTE", "FILE_READ_DATA", "FILE_READ_ATTRIBUTES", "FILE_READ_EA",
               "FILE_LIST_DIRECTORY", "FILE_TRAVERSE", "FILE_EXECUTE", "FILE_GENERIC_READ", "FILE_GENERIC_EXECUTE",
               "SYNCHRONIZE", "READ_CONTROL", "DELETE", "FILE_WRITE_ATTRIBUTES", "STANDARD_RIGHTS_READ"}
CREATING = {"CREATE_NEW", "CREATE_ALWAYS", "OPEN_ALWAYS", "TRUNCATE_EXISTING"}
OPENING = {"OPEN_EXISTING"}

NAMES = sorted(ALWAYS | MOVES | CREATES | set(OPENS) | RENAMES, key=len, reverse=True)
CALL = re.compile(r"(?<![\w.>:])(?:::)?(" + "|".join(map(re.escape, NAMES)) + r")\s*\(")
MEMBER = re.compile(r"(?:\.|->|\w::)\s*$")


def without_comments(text):
    """The text with comments blanked and string contents kept, lines where they were."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def without_strings(text):
    """The text with the contents of its literals blanked, every place kept."""
    literal = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
    return literal.sub(lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], text)


def arguments(text, start):
    """The top-level arguments of the call whose "(" is at start."""
    depth, args, current, i = 0, [], [], start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args
            current.append(c)
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    return args


def names_in(argument):
    return re.findall(r"[A-Za-z_]\w*", re.sub(r'L?"(?:\\.|[^"\\])*"', "", argument))


def writes(call, args):
    if call in ALWAYS:
        return True
    if call in MOVES:
        return len(args) < 2 or args[1] not in ("nullptr", "NULL", "0")
    if call in RENAMES:
        return len(args) > 1 and "FileRenameInfo" in args[1]
    if call in OPENS:
        index = OPENS[call]
        if len(args) <= index:
            return True
        mode = re.fullmatch(r'L?"([^"]*)"', args[index])
        return mode is None or any(flag in mode.group(1) for flag in "wa+")
    # CreateFile: the access and the disposition, each made of known constants.
    if len(args) < 5:
        return True
    access = [n for n in names_in(args[1]) if n != "static_cast" and n != "DWORD"]
    disposition = names_in(args[4])
    if any(n in WRITE_ACCESS or n not in READ_ACCESS for n in access):
        return True
    return any(n not in OPENING for n in disposition) or not disposition and args[4].strip() not in ("3",)


def check(allow_list, files):
    allowed = {}
    broken = []
    for number, line in enumerate(open(allow_list, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        if len(fields) != 3 or not fields[2]:
            broken.append(f"{allow_list}:{number}: an entry is 'path | Call | why its target lies outside the "
                          f"shared data folder'")
            continue
        allowed[(fields[0], fields[1])] = number
    used = set()
    refused = []
    for name in files:
        if name.split("/")[0] in SKIPPED_TOPS or name in DOOR:
            continue
        text = without_comments(open(name, encoding="utf-8", errors="replace").read())
        code = without_strings(text)
        found = []
        for m in CALL.finditer(code):
            before = code[max(0, m.start() - 64):m.start()]
            if MEMBER.search(before) and not code[m.start():].startswith("::"):
                continue
            # A declaration or definition of a function of that name is no call.
            if re.search(r"\b(?:bool|int|void|BOOL|DWORD|HANDLE|virtual)\s+$", before):
                continue
            call = m.group(1)
            if writes(call, arguments(text, m.end() - 1)):
                found.append((text.count("\n", 0, m.start()) + 1, call))
        for m in STREAMS.finditer(code):
            if "ifstream" not in m.group(0):
                found.append((text.count("\n", 0, m.start()) + 1, m.group(0).split("::")[-1]))
        for number, call in found:
            if (name, call) in allowed:
                used.add((name, call))
            else:
                refused.append(f"  {name}:{number}: {call}")
    if refused:
        print("check-sources: raw file writes or folders made outside the door (platform/DataFolderDoor, "
              "paths/FileReplace, files/IniFileWrite); write or make the folder through it, or name the place in " + allow_list +
              " with why its target lies outside the shared data folder:", file=sys.stderr)
        print("\n".join(refused), file=sys.stderr)
    stale = [f"  {allow_list}:{number}: {path} | {call}" for (path, call), number in sorted(allowed.items())
             if (path, call) not in used]
    if stale:
        print("check-sources: allow-list entries that allow no call (remove them):", file=sys.stderr)
        print("\n".join(stale), file=sys.stderr)
    for line in broken:
        print(f"check-sources: {line}", file=sys.stderr)
    return 1 if refused or stale or broken else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(check(sys.argv[1], sys.argv[2:]))
