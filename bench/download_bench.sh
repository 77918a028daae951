#!/usr/bin/env bash
# Runs download_bench.exe against a 64 MiB file on the build's SERVER_HOST:5001,
# served by our test server, after curl's figure for context. Needs nothing else
# on port 5001 of that host.
#   --nginx               serve with nginx-light instead
#   --probe-headers-only  our server, answering the downloader's length probe
#                         with headers only: Wine's WinINet drains a request's
#                         unread body when its handle closes, and this takes
#                         that cost out to show the read loop's own
# Usage: bench/download_bench.sh BUILD_DIR [ROUNDS] [--nginx | --probe-headers-only]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
SERVER="${3:-ours}"
HOST="$(sed -n 's/^SERVER_HOST:STRING=//p' "$BUILD_DIR/CMakeCache.txt")"
HOST="${HOST:-127.0.0.1}"
SITE="$(mktemp -d)"
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$SITE"
}
trap cleanup EXIT

mkdir -p "$SITE/qfa"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$SITE/qfa/big.bin"
if [ "$SERVER" = "--nginx" ]; then
    cat >"$SITE/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1; error_log stderr; pid $SITE/nginx.pid;
events {}
http {
    access_log off; sendfile on;
    client_body_temp_path $SITE; proxy_temp_path $SITE; fastcgi_temp_path $SITE; uwsgi_temp_path $SITE; scgi_temp_path $SITE;
    server { listen $HOST:5001; root $SITE; }
}
CONF
    nginx -p "$SITE" -c "$SITE/nginx.conf" &
elif [ "$SERVER" = "--probe-headers-only" ]; then
    python3 "$ROOT/tests/server/test_server.py" --host "$HOST" --root "$SITE" --probe-headers-only >/dev/null &
else
    python3 "$ROOT/tests/server/test_server.py" --host "$HOST" --root "$SITE" >/dev/null &
fi
PIDS+=($!)
URL="http://$HOST:5001/qfa/big.bin"
for _ in $(seq 50); do curl -s -o /dev/null -r 0-0 "$URL" && break; sleep 0.1; done

echo "server: $SERVER; curl for context:"
for _ in 1 2 3; do
    curl -s -o /dev/null -w '  curl %{size_download} bytes in %{time_total} s: %{speed_download} bytes/s\n' "$URL"
done

if [ -z "${DISPLAY:-}" ]; then
    DISPLAY_NUM="$("$ROOT/scripts/free-display.sh" 158)"
    Xvfb ":$DISPLAY_NUM" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    PIDS+=($!)
    export DISPLAY=":$DISPLAY_NUM"
    sleep 1
fi
"$ROOT/scripts/wine-prefix.sh" "$BUILD_DIR"
"$BUILD_DIR/wine-run.sh" "$BUILD_DIR/bench/download_bench.exe" "$URL" "$ROUNDS"
