# Shared settings of the scripts; sourced, not run.
ALTIVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Dependency sources and their builds live outside the work tree.
ALTIVO_DEPS=${ALTIVO_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/altivo-deps}
# One build root per checkout (or per developer, when set): both targets and the test prefix.
ALTIVO_BUILD=${ALTIVO_BUILD:-$ALTIVO_ROOT/build}
WINE64=/usr/lib/wine/wine64
mkdir -p "$(dirname "$ALTIVO_DEPS")"
log() { printf '[altivo] %s\n' "$*" >&2; }
export ALTIVO_ROOT ALTIVO_DEPS ALTIVO_BUILD
