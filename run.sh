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
    Xvfb :57 -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    PIDS+=($!)
    export DISPLAY=:57
    NO_DESKTOP=1
fi

if [ -x "$ROOT/demo/serve.sh" ]; then
    "$ROOT/demo/serve.sh" "$BUILD_DIR" &
    PIDS+=($!)
fi

"$ROOT/scripts/wine-prefix.sh" "$BUILD_DIR"
echo "run: starting installer.exe under Wine"
if [ -n "${NO_DESKTOP:-}" ]; then
    "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/installer.exe" &
    APP=$!
    sleep 8
    import -window root "$BUILD_DIR/run-screen.png" && echo "run: screen saved to $BUILD_DIR/run-screen.png"
    wait "$APP" || true
else
    "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/installer.exe"
fi
