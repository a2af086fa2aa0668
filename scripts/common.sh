# Shared settings of the scripts; sourced, not run.
ALTIVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Dependency sources and their builds live outside the work tree.
# A path as the user typed it, made absolute against the current folder (links
# kept): Wine and the scripts that change folder need the absolute form.
altivo_absolute() { realpath -ms -- "$1"; }
ALTIVO_DEPS=$(altivo_absolute "${ALTIVO_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/altivo-deps}")
# One build root per checkout (or per developer, when set): both targets and the test prefix.
ALTIVO_BUILD=$(altivo_absolute "${ALTIVO_BUILD:-$ALTIVO_ROOT/build}")
WINE64=/usr/lib/wine/wine64
mkdir -p "$(dirname "$ALTIVO_DEPS")"
# The compiler cache: paths below the clone's root are hashed relative to it,
# so another clone of the same sources on this machine compiles nothing again.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/altivo-ccache}
export CCACHE_BASEDIR=$ALTIVO_ROOT
export CCACHE_NOHASHDIR=true
# What the cache needs to keep the compiles that use a precompiled header
# (nothing of ours reads __DATE__ or __TIME__).
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
log() { printf '[altivo] %s\n' "$*" >&2; }
export ALTIVO_ROOT ALTIVO_DEPS ALTIVO_BUILD
