#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's prefix, with the
# environment every test expects. Used as CMAKE_CROSSCOMPILING_EMULATOR.
set -e
BUILD_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$BUILD_DIR/home"
export LC_ALL="${INSTALLER_TEST_LOCALE:-zh_CN.UTF-8}"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY no_proxy NO_PROXY
exec wine "$@"
