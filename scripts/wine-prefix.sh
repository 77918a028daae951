#!/usr/bin/env bash
# Makes the build folder's Wine prefix once (32-bit, fonts mapped, a recording
# browser) and starts a persistent wineserver for it.
# Usage: wine-prefix.sh BUILD_DIR
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$BUILD_DIR/home"
export LC_ALL=zh_CN.UTF-8
mkdir -p "$HOME"

# Wine's service processes inherit the first program's stdio: keep them off
# the caller's pipes.
wineserver -p300 </dev/null >/dev/null 2>&1 || true

STAMP="$WINEPREFIX/.installer-prefix-v1"
if [ ! -f "$STAMP" ]; then
    echo "wine-prefix: creating $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w || true
    wineserver -p300 </dev/null >/dev/null 2>&1 || true
    touch "$STAMP"
fi

# The product's font exists on Windows; here it is mapped to WenQuanYi Micro Hei.
# regedit reads a REGEDIT4 file in the ANSI code page, which would garble the
# Chinese name: the file is written as UTF-16 instead.
FONT_STAMP="$WINEPREFIX/.installer-fonts-v2"
if [ ! -f "$FONT_STAMP" ]; then
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
        '"微软雅黑"="WenQuanYi Micro Hei"' '"Microsoft YaHei"="WenQuanYi Micro Hei"' \
        | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$BUILD_DIR/prefix-fonts.reg"
    wine regedit /S "$BUILD_DIR/prefix-fonts.reg" </dev/null >/dev/null 2>&1 || true
    touch "$FONT_STAMP"
fi
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
