#!/usr/bin/env python3
"""The layering of the sources, read from their includes.

The layers, lowest first:

    platform/  the class library's stand-in
    outside/   the outside libraries' stand-ins; their include/ folders are
               contracts that every layer may include
    foundation/
    toolkit/
    framework/
    modules/, bundles/, cockpit/ and tracker/ (the usage tracker library)
    main/ and tray/

A file includes headers of its own top folder and of layers below its own,
never of a sibling (main/ and tray/ never include each other, nor modules/,
bundles/, cockpit/ and tracker/). Only tests/ and bench/ include tests/, and they may include anything.

Inside modules/ each module keeps to its own folder: what two modules share
lives in modules/common/, which includes no module's folder. The one crossing
is the uninstall manager borrowing the software update module's database from
that module's DLL, through the one header that names the export.

bootcompact/ stands apart from the layers: the native program runs before
Win32 exists and links ntdll alone, so it includes nothing of ours but its own
folder, and only tests/ include it.

The same rule holds for what a program or DLL links: a static library built in
a folder a layer above the binary's (the tray program with the main program's
library) is refused however the includes look.

check-layers.py FILE... (paths from the repository root, which is the current
folder); prints each include that breaks the rule and exits 1 if there is one.
check-layers.py --links BUILD.NINJA: the same for the links of every program
and DLL of a configured build.
"""
import re
import sys

LAYERS = ["platform", "outside", "foundation", "toolkit", "framework", ("modules", "bundles", "cockpit", "tracker"), ("main", "tray")]
RANK = {}
for rank, layer in enumerate(LAYERS):
    for folder in layer if isinstance(layer, tuple) else (layer,):
        RANK[folder] = rank
# Folders whose files may include any of ours (but what stands apart).
FREE = {"tests", "bench"}
# Folders outside the layers: they include only themselves, and only tests/ include them.
APART = {"bootcompact"}

# The folder of modules/ whose libraries and headers every module may use.
SHARED_MODULES = "common"
# Includes from one module's folder into another's: (module, header).
CROSSINGS = {("appremover", "modules/softrefresh/module/ProductsExport.h")}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def module_of(path):
    """The module folder below modules/ that path lies in, or None."""
    parts = path.split("/")
    return parts[1] if parts[0] == "modules" and len(parts) > 2 else None


def allowed(source, header):
    """source: a file (or, for links, a folder ending in "/") from the root."""
    source_top = source.split("/")[0]
    parts = header.split("/")
    top = parts[0]
    if top == source_top == "modules":
        mine, theirs = module_of(source), module_of(header)
        return mine == theirs or theirs in (None, SHARED_MODULES) or (mine, header) in CROSSINGS
    if top == source_top:
        return True
    if top in APART:
        return source_top == "tests"
    if source_top in APART:
        return False
    if source_top in FREE:
        return True
    if top == "outside" and len(parts) > 2 and parts[2] == "include":
        return True
    if top not in RANK:
        # Not a folder of ours (a generated header beside the build, a
        # dependency's own): the root check answers for those.
        return top not in FREE
    return RANK[top] < RANK[source_top]


def main(files):
    broken = []
    for name in files:
        top = name.split("/")[0]
        if top not in RANK and top not in APART and top not in FREE:
            continue
        with open(name, encoding="utf-8", errors="replace") as lines:
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if m and not allowed(name, m.group(1)):
                    broken.append(f"{name}:{number}: {m.group(1)}")
    if broken:
        print("check-sources: includes that reach up a layer or across to a sibling or another module's folder"
              " (see scripts/check-layers.py):",
              file=sys.stderr)
        for line in broken:
            print(f"  {line}", file=sys.stderr)
    return 1 if broken else 0


# Ninja's link edges: the output, the rule, the inputs, and after "|" the
# libraries the link depends on. Objects lie below the folder of the target
# that compiles them, whatever folder their source is in.
LINK = re.compile(r"^build (\S+?)(?: \S+)*?: (\w+?)_LINKER__\S+ (.*?)(?: \| (.*?))?(?: \|\| .*)?$", re.M)


def links(ninja):
    folder_of_library = {}
    binaries = []
    with open(ninja, encoding="utf-8", errors="replace") as text:
        for m in LINK.finditer(text.read()):
            output, kind, inputs = m.group(1), m.group(2), m.group(3).split()
            objects = [i for i in inputs if i.endswith((".obj", ".res"))]
            if not objects:
                continue
            # A module's own folder: modules/<name>.
            folder = "/".join(objects[0].split("/")[:2 if objects[0].startswith("modules/") else 1])
            if "STATIC_LIBRARY" in kind:
                folder_of_library[output] = folder
            else:
                binaries.append((output, folder, inputs + (m.group(4) or "").split()))
    broken = []
    for output, folder, items in binaries:
        top = folder.split("/")[0]
        if top not in RANK and top not in APART and top not in FREE:
            continue
        for item in dict.fromkeys(items):
            library_folder = folder_of_library.get(item)
            if library_folder and not allowed(folder + "/", library_folder + "/"):
                broken.append(f"{output} ({folder}/) links {item} ({library_folder}/)")
    if broken:
        print("check-sources: programs and DLLs that link a library of a layer above or beside their own,"
              " or of another module's folder:",
              file=sys.stderr)
        for line in broken:
            print(f"  {line}", file=sys.stderr)
    return 1 if broken else 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--links"]:
        sys.exit(links(sys.argv[2]))
    sys.exit(main(sys.argv[1:]))
