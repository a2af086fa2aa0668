#!/usr/bin/env bash
# Installs what the build needs on a Debian machine and prepares the two
# dependencies (SQLite 3, jsoncpp) from Debian's source packages into a cache
# outside the work tree. Safe to run again: every step checks before it acts.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"

packages=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    wine64 fonts-wine cmake ninja-build ccache googletest
    gcc libc6-dev make tcl dpkg-dev
    xvfb xauth osslsigncode openssl ca-certificates
    # Wine's TLS (only recommended by libwine) and the web tests' local HTTPS server.
    libgnutls30 python3
    # The source checks of the test run.
    clang-format git
    # The toolkit's pictures are drawn as SVG and rendered by the build; its
    # fonts are Debian's Roboto files; run.sh's and the gallery's screenshots;
    # pgrep finds the programs run.sh started.
    librsvg2-bin fonts-roboto-unhinted imagemagick procps
    # The main window's own picture: its X window is found by its program.
    x11-utils
    # msitools' package builder: the uninstall manager's tests install a real
    # Windows Installer package.
    wixl
)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source needs a deb-src entry; add one mirroring the binary entry.
ensure_deb_src() {
    if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
        return 0
    fi
    local src=/etc/apt/sources.list.d/debian.sources
    if [ -f "$src" ]; then
        # Same URIs, suites and keyring as the first binary entry.
        awk 'BEGIN{RS="";ORS="\n\n"} NR==1{sub(/Types:[^\n]*/,"Types: deb-src"); print}' "$src" \
            | as_root tee /etc/apt/sources.list.d/altivo-deb-src.sources >/dev/null
    else
        grep '^deb ' /etc/apt/sources.list | head -n 1 | sed 's/^deb /deb-src /' \
            | as_root tee /etc/apt/sources.list.d/altivo-deb-src.list >/dev/null
    fi
    as_root apt-get update -qq
}

fetch_sources() {
    mkdir -p "$ALTIVO_DEPS/src"
    cd "$ALTIVO_DEPS/src"
    if ! ls -d sqlite3-*/ >/dev/null 2>&1; then
        ensure_deb_src
        log "fetching sqlite3 sources"
        apt-get source -qq sqlite3 >/dev/null 2>&1
    fi
    if ! ls -d libjsoncpp-*/ >/dev/null 2>&1; then
        ensure_deb_src
        log "fetching jsoncpp sources"
        apt-get source -qq libjsoncpp >/dev/null 2>&1
    fi
}

# The source package has no amalgamation; its build generates sqlite3.c.
prepare_sqlite() {
    local out="$ALTIVO_DEPS/sqlite"
    [ -f "$out/sqlite3.c" ] && return 0
    local dir
    dir=$(ls -d "$ALTIVO_DEPS"/src/sqlite3-*/ | head -n 1)
    log "generating sqlite3.c"
    rm -rf "$ALTIVO_DEPS/sqlite-build" && mkdir -p "$ALTIVO_DEPS/sqlite-build"
    (cd "$ALTIVO_DEPS/sqlite-build" && "$dir/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    mkdir -p "$out"
    cp "$ALTIVO_DEPS/sqlite-build/sqlite3.c" "$ALTIVO_DEPS/sqlite-build/sqlite3.h" "$out/"
    rm -rf "$ALTIVO_DEPS/sqlite-build"
}

# jsoncpp builds with its own CMake, as a static library per target.
build_jsoncpp() {
    local arch=$1
    local prefix="$ALTIVO_DEPS/jsoncpp-$arch"
    [ -f "$prefix/lib/libjsoncpp.a" ] && return 0
    local dir
    dir=$(ls -d "$ALTIVO_DEPS"/src/libjsoncpp-*/ | head -n 1)
    log "building jsoncpp for $arch"
    local b="$ALTIVO_DEPS/jsoncpp-build-$arch"
    rm -rf "$b"
    cmake -S "$dir" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ALTIVO_ROOT/cmake/toolchain-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
        -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
        >/dev/null
    cmake --build "$b" >/dev/null
    cmake --install "$b" >/dev/null
    rm -rf "$b"
}

(
    exec 8>"$ALTIVO_DEPS.lock"
    flock 8
    install_packages
    fetch_sources
    prepare_sqlite
    build_jsoncpp x86_64
    build_jsoncpp i686
)
