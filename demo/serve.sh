#!/usr/bin/env bash
# Serves the demo content of a build on its server host, port 5001, in the
# foreground until killed.
# Usage: demo/serve.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
SITE="$BUILD_DIR/demo/site"
HOST="$(sed -n 's/^SERVER_HOST:STRING=//p' "$BUILD_DIR/CMakeCache.txt")"
[ -d "$SITE" ] || { echo "serve: no demo site in $BUILD_DIR (build first)" >&2; exit 1; }
exec python3 "$ROOT/tests/server/test_server.py" --host "${HOST:-127.0.0.1}" --root "$SITE"
