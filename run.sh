#!/usr/bin/env bash
# Sets up the machine, builds installer.exe and runs it under Wine against the
# bundled demo server on 127.0.0.1:5001.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

"$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$BUILD_DIR"

PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    # No desktop: a virtual one, whose screen is saved as build/run-screen.png.
    DISPLAY_NUM="$("$ROOT/scripts/free-display.sh" 57)"
    Xvfb ":$DISPLAY_NUM" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    PIDS+=($!)
    export DISPLAY=":$DISPLAY_NUM"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break; sleep 0.1; done
    NO_DESKTOP=1
fi

"$ROOT/demo/serve.sh" "$BUILD_DIR" &
PIDS+=($!)
HOST="$(sed -n 's/^SERVER_HOST:STRING=//p' "$BUILD_DIR/CMakeCache.txt")"
for _ in $(seq 100); do (exec 3<>"/dev/tcp/${HOST:-127.0.0.1}/5001") 2>/dev/null && break; sleep 0.1; done
echo "run: demo server on ${HOST:-127.0.0.1}:5001"

"$ROOT/scripts/wine-prefix.sh" "$BUILD_DIR"
echo "run: starting installer.exe under Wine"
if [ -n "${NO_DESKTOP:-}" ]; then
    "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/installer.exe" &
    APP=$!
    sleep 8
    import -window root "$BUILD_DIR/run-screen.png" && echo "run: screen saved to $BUILD_DIR/run-screen.png"
    echo "run: the installer runs on the virtual display $DISPLAY; Ctrl+C ends it"
    wait "$APP" || true
else
    "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/installer.exe"
fi
