#!/usr/bin/env bash
# The one planter of the tests' links. Links are made from the Linux side,
# where Wine shows a directory link as a reparse point and a file link as a
# plain file, and resolves the final path of both to their targets. A layout
# file describes one tree, a line an entry, its fields split by " | ":
#
#   root | <path>             removed whole before a plant and by remove
#   dir  | <path>
#   file | <path> | <text>    one line of text
#   link | <path> | <target> a relative target is relative to the link's folder
#
# Paths may start with {C} (the test prefix's drive C:) or {BIN} (the build's
# bin, C:\Altivo in the prefix); {USER} is the prefix's user name.
# Usage: plant-links.sh plant|remove <build folder> <layout file>...
set -euo pipefail
action=${1:?plant or remove}
build=${2:?build folder}
shift 2
[ $# -gt 0 ] || { echo "plant-links.sh: no layout file" >&2; exit 2; }
case "$action" in plant | remove) ;; *) echo "plant-links.sh: unknown action $action" >&2; exit 2 ;; esac
prefix="$build/wineprefix"
user=$(id -un)

expand() {
    local path=${1//\{C\}/$prefix/drive_c}
    path=${path//\{BIN\}/$build/bin}
    printf '%s' "${path//\{USER\}/$user}"
}

trim() {
    local text=$1
    text=${text#"${text%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

for layout in "$@"; do
    if grep -q '{C}' "$layout" && ! [ -f "$prefix/.altivo-ready" ]; then
        echo "plant-links.sh: not a prepared test prefix: $prefix" >&2; exit 1
    fi
    # Roots first, on both actions: rm never follows a link, so a decoy goes on its own.
    while IFS= read -r line; do
        [[ "$line" =~ ^root[[:space:]]*\|[[:space:]]*(.*)$ ]] || continue
        root=$(expand "$(trim "${BASH_REMATCH[1]}")")
        [ -n "$root" ] && [ "$root" != / ] || { echo "plant-links.sh: bad root in $layout" >&2; exit 2; }
        rm -rf -- "$root"
    done <"$layout"
    [ "$action" = plant ] || continue
    while IFS= read -r line; do
        [[ -z "$line" || "$line" == \#* ]] && continue
        IFS='|' read -r kind path value <<<"$line"
        kind=$(trim "$kind")
        path=$(expand "$(trim "$path")")
        value=$(trim "${value-}")
        case "$kind" in
        root) ;;
        dir) mkdir -p -- "$path" ;;
        file) mkdir -p -- "$(dirname -- "$path")" && printf '%s\n' "$value" >"$path" ;;
        link) mkdir -p -- "$(dirname -- "$path")" && ln -sfn -- "$(expand "$value")" "$path" ;;
        *) echo "plant-links.sh: unknown entry '$kind' in $layout" >&2; exit 2 ;;
        esac
    done <"$layout"
done
