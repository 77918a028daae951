#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: when everything is in place it only checks and returns.
set -euo pipefail

DEPS_PREFIX="${DEPS_PREFIX:-/opt/mingw-i686-deps}"
DEPS_STAMP="$DEPS_PREFIX/.stamp-v1"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    cmake ninja-build make pkg-config dpkg-dev
    gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
    libz-mingw-w64-dev
    wine wine32 wine64
    xvfb xdotool x11-utils imagemagick
    fonts-wqy-microhei
    googletest
    liblnk-utils
    nginx-light curl unzip
    python3 libpng-dev nlohmann-json3-dev g++
)

missing_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        local arch_p="$p"
        [ "$p" = wine32 ] && arch_p="wine32:i386"
        if ! dpkg-query -W -f='${Status}' "$arch_p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    echo "${missing[@]:-}"
}

ensure_apt_sources() {
    local changed=0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
        changed=1
    fi
    # deb-src entries for the main archive (the security archive serves no sources here).
    if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
        local tmp
        tmp="$(mktemp)"
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            # One stanza per blank-line-separated block; keep those not of the security archive.
            awk 'BEGIN { RS = ""; ORS = "\n\n" } !/security/ { sub(/Types:[ \t]*deb[ \t]*\n/, "Types: deb-src\n"); print }' "$f" >>"$tmp"
        done
        if [ -f /etc/apt/sources.list ]; then
            grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -v security | sed 's/^deb /deb-src /' >>"$tmp.list" || true
            if [ -s "$tmp.list" ]; then $SUDO cp "$tmp.list" /etc/apt/sources.list.d/deb-src.list; fi
            rm -f "$tmp.list"
        fi
        if [ -s "$tmp" ]; then $SUDO cp "$tmp" /etc/apt/sources.list.d/deb-src.sources; fi
        rm -f "$tmp"
        changed=1
    fi
    echo $changed
}

install_packages() {
    local changed
    changed="$(ensure_apt_sources)"
    local missing
    missing="$(missing_packages)"
    if [ -n "$missing" ] || [ "$changed" = 1 ]; then
        echo "setup: installing packages: ${missing:-none (sources changed)}"
        $SUDO apt-get update -qq
        if [ -n "$missing" ]; then
            # shellcheck disable=SC2086
            DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
        fi
    fi
}

TOOLCHAIN_FILE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/mingw-i686.cmake"

build_deps() {
    if [ -f "$DEPS_STAMP" ]; then return; fi
    echo "setup: cross-building libpng, minizip and GoogleTest into $DEPS_PREFIX"
    local work
    work="$(mktemp -d)"
    $SUDO mkdir -p "$DEPS_PREFIX"
    (
        cd "$work"
        apt-get source -qq libpng1.6 zlib >/dev/null 2>&1 || apt-get source libpng1.6 zlib

        local png_src zlib_src
        png_src="$(find . -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)"
        zlib_src="$(find . -maxdepth 1 -type d -name 'zlib-*' | head -1)"

        cmake -S "$png_src" -B png-build -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" \
            -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
            -DZLIB_USE_STATIC_LIBS=ON -DSKIP_INSTALL_PROGRAMS=ON >/dev/null
        cmake --build png-build >/dev/null
        $SUDO cmake --install png-build >/dev/null

        # minizip's unzip layer, from zlib's contrib folder: a static library.
        local mz="$zlib_src/contrib/minizip"
        mkdir -p mz-build
        for f in unzip ioapi iowin32; do
            i686-w64-mingw32-gcc-posix -O2 -DNOUNCRYPT -c "$mz/$f.c" -o "mz-build/$f.o"
        done
        i686-w64-mingw32-ar rcs mz-build/libminizip.a mz-build/*.o
        $SUDO mkdir -p "$DEPS_PREFIX/lib" "$DEPS_PREFIX/include/minizip"
        $SUDO cp mz-build/libminizip.a "$DEPS_PREFIX/lib/"
        $SUDO cp "$mz/unzip.h" "$mz/ioapi.h" "$mz/iowin32.h" "$DEPS_PREFIX/include/minizip/"

        # GoogleTest from Debian's own sources.
        cmake -S /usr/src/googletest -B gtest-build -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" -Dgtest_disable_pthreads=OFF \
            -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
        cmake --build gtest-build >/dev/null
        $SUDO cmake --install gtest-build >/dev/null
    )
    rm -rf "$work"
    $SUDO touch "$DEPS_STAMP"
}

ensure_locales() {
    # zh_CN.UTF-8 gives Wine ANSI code page 936; en_US.UTF-8 gives 1252.
    local need=()
    locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' || need+=("zh_CN.UTF-8 UTF-8")
    locale -a 2>/dev/null | grep -qi '^en_US.utf8$' || need+=("en_US.UTF-8 UTF-8")
    [ ${#need[@]} -eq 0 ] && return
    for l in "${need[@]}"; do
        grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
    done
    $SUDO locale-gen >/dev/null
}

install_packages
ensure_locales
build_deps
echo "setup: ready (deps in $DEPS_PREFIX)"
