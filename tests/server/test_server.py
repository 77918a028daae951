#!/usr/bin/env python3
"""The test download server: answers each path as the test has set it and logs
every request with its headers.

A route is a dict:
  status         HTTP status (200)
  body           bytes; or body_text (UTF-8 text), body_hex, or body_size with
                 seed for the deterministic pattern of pattern_bytes()
  content_length send Content-Length (True); without it the body ends with the
                 connection
  chunked        Transfer-Encoding: chunked (False); chunk_size per chunk (4096)
  range          honour "Range: bytes=N-" with 206 (False: Range is ignored)
  cut_after      close the connection after this many body bytes
  reset          with cut_after: end with a TCP reset instead of a FIN
  pieces         [[bytes, delay_ms], ...]: send these many bytes after waiting
                 delay_ms each, then the rest at once
  delay_ms       wait before the response headers
  headers        extra response headers {name: value}
  probe_headers_only
                 a request with an empty User-Agent (the downloader's length
                 probe) gets the headers and then the connection closes
  probe_length   the length probe gets a Content-Length (and no chunking)
                 even where the route sends none to other requests
  probe          route fields that replace these for the length probe, e.g.
                 {"content_length": True, "cut_after": None}
  silent_ms      read the request, send nothing for this long, then close
  max_wait_ms    this route's bound on its waits (MAX_WAIT_MS), at most
                 LONGEST_WAIT_MS: for the silent and slow cases
Each logged request gets "sent": true once its whole response went out, false
when the client went away first; and "marks": [body bytes sent, time] after
each piece of "pieces".
Every wait is bounded (MAX_WAIT_MS per request unless the route allows more):
WinINet under Wine ignores receive timeouts, so a silent server would block
the client for good.

Control requests (never logged), for test programs that run under Wine:
  POST /_test/route?path=P   JSON route (body as body_text, body_hex or body_size)
  POST /_test/reset          forget routes and log
  GET  /_test/log            JSON list of requests

Run alone: test_server.py --host H [--port 5001] [--root DIR]: serves DIR
(paths map to files below it) in the foreground until killed.
"""
import argparse
import http.server
import json
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse

MAX_WAIT_MS = 5000
LONGEST_WAIT_MS = 70000
PORT = 5001


def pattern_bytes(size, seed=0):
    """Deterministic content that the C++ tests compute the same way:
    byte i is ((i * 131) ^ (i >> 9) ^ (seed * 17)) & 0xFF."""
    # Built by 512-byte blocks: within one, i >> 9 is constant and i * 131 has period 256.
    block = bytes(((i * 131) & 0xFF) for i in range(512))
    tables = [bytes(v ^ x for v in range(256)) for x in range(256)]
    blocks = (block.translate(tables[(b ^ (seed * 17)) & 0xFF]) for b in range((size + 511) // 512))
    return b"".join(blocks)[:size]


def _route_from_json(spec):
    route = dict(spec)
    if "body_text" in route:
        route["body"] = route.pop("body_text").encode("utf-8")
    elif "body_hex" in route:
        route["body"] = bytes.fromhex(route.pop("body_hex"))
    elif "body_size" in route:
        route["body"] = pattern_bytes(route.pop("body_size"), route.pop("seed", 0))
    return route


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestServer/1"

    def log_message(self, *args):
        pass

    def _record(self):
        entry = self._entry = {
            "method": self.command,
            "path": self.path,
            "version": self.request_version,
            "headers": [[k, v] for k, v in self.headers.items()],
            "time": time.time(),
            "marks": [],
        }
        with self.server.lock:
            self.server.requests.append(entry)

    def do_GET(self):
        if self.path.startswith("/_test/"):
            return self._control()
        self._record()
        path = urllib.parse.urlsplit(self.path).path
        route = self.server.route_for(path)
        if route is None:
            return self._plain(404, b"<html><body>404 Not Found</body></html>")
        self._serve(route)

    def do_POST(self):
        if self.path.startswith("/_test/"):
            return self._control()
        self._record()
        self._plain(405, b"")

    def _plain(self, status, body, content_type="text/html"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _control(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        data = self.rfile.read(length) if length else b""
        if url.path == "/_test/route":
            spec = json.loads(data.decode("utf-8") or "{}")
            self.server.set_route(query["path"][0], **_route_from_json(spec))
            reply = b"{}"
        elif url.path == "/_test/reset":
            self.server.reset()
            reply = b"{}"
        elif url.path == "/_test/log":
            reply = json.dumps(self.server.log(), ensure_ascii=False).encode("utf-8")
        else:
            return self._plain(404, b"{}", "application/json")
        self._plain(200, reply, "application/json")

    def _wait(self, ms):
        ms = max(0, min(int(ms), self._budget))
        self._budget -= ms
        if ms:
            self.wfile.flush()
            time.sleep(ms / 1000.0)

    def _mark(self, sent):
        with self.server.lock:
            self._entry["marks"].append([sent, time.time()])

    def _serve(self, route):
        if "probe" in route and not self.headers.get("User-Agent"):
            route = dict(route, **route["probe"])
        self._budget = min(route.get("max_wait_ms", MAX_WAIT_MS), LONGEST_WAIT_MS)
        if "silent_ms" in route:
            self._wait(route["silent_ms"])
            self.close_connection = True
            return
        body = route.get("body", b"")
        status = route.get("status", 200)
        start = 0
        range_header = self.headers.get("Range")
        if route.get("range") and range_header and range_header.strip().startswith("bytes="):
            first = range_header.strip()[6:].split("-", 1)[0].strip()
            if first.isdigit():
                start = int(first)
                if start >= len(body):
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % len(body))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        payload = body[start:]
        self._wait(route.get("delay_ms", 0))

        chunked = route.get("chunked", False)
        with_length = route.get("content_length", True) and not chunked
        if route.get("probe_length") and not self.headers.get("User-Agent"):
            chunked, with_length = False, True
        self.send_response(status)
        self.send_header("Content-Type", route.get("content_type", "application/octet-stream"))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        if with_length:
            self.send_header("Content-Length", str(len(payload)))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        cut_after = route.get("cut_after")
        if route.get("probe_headers_only") and not self.headers.get("User-Agent"):
            cut_after = 0
        if not with_length and not chunked or cut_after is not None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

        if cut_after is not None:
            payload = payload[:cut_after]
        try:
            sent = 0
            for size, delay in route.get("pieces", []):
                self._wait(delay)
                self._send(payload[sent:sent + size], chunked, route)
                sent = min(sent + size, len(payload))
                self.wfile.flush()
                self._mark(sent)
            if sent < len(payload):
                self._send(payload[sent:], chunked, route)
                self.wfile.flush()
                self._mark(len(payload))
            if chunked and cut_after is None:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            self._entry["sent"] = True
            if cut_after is not None:
                self.close_connection = True
                if route.get("reset"):
                    # A moment for the client to take the headers first: a reset
                    # may discard what it has not read yet.
                    time.sleep(0.3)
                    # SO_LINGER with a zero timeout turns the close into a reset.
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    self.connection.close()
                else:
                    self.connection.shutdown(socket.SHUT_WR)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self._entry["sent"] = False
            self.close_connection = True

    def _send(self, data, chunked, route):
        if not data:
            return
        if not chunked:
            self.wfile.write(data)
            return
        size = route.get("chunk_size", 4096)
        for i in range(0, len(data), size):
            part = data[i:i + size]
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")


class TestServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, host, port=PORT, root=None, root_route=None):
        self.lock = threading.Lock()
        self.routes = {}
        self.requests = []
        self.root = root
        self.root_route = root_route or {}
        self.files = {}
        super().__init__((host, port), _Handler)
        self._thread = None

    # Routes ------------------------------------------------------------------
    def set_route(self, path, **route):
        with self.lock:
            self.routes[path] = route

    def route_for(self, path):
        with self.lock:
            route = self.routes.get(path)
        if route is None and self.root:
            file = os.path.realpath(os.path.join(self.root, urllib.parse.unquote(path).lstrip("/")))
            if file.startswith(os.path.realpath(self.root) + os.sep) and os.path.isfile(file):
                route = dict(self.root_route, body=self._file_bytes(file), range=True)
        return route

    def _file_bytes(self, file):
        """A served file's content, read once while it stays unchanged."""
        stat = os.stat(file)
        key = (file, stat.st_mtime_ns, stat.st_size)
        with self.lock:
            cached = self.files.get(key)
        if cached is None:
            with open(file, "rb") as f:
                cached = f.read()
            with self.lock:
                self.files = {key: cached}
        return cached

    def reset(self):
        with self.lock:
            self.routes.clear()
            self.requests.clear()

    def log(self):
        with self.lock:
            return [dict(r, marks=list(r["marks"])) for r in self.requests]

    # Life ----------------------------------------------------------------------
    def start(self):
        self._thread = threading.Thread(target=self.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self.shutdown()
        self.server_close()


def header(entry, name):
    """The value of a logged request's header; None when it was not sent."""
    for key, value in entry["headers"]:
        if key.lower() == name.lower():
            return value
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, default=PORT)
    parser.add_argument("--root")
    parser.add_argument("--probe-headers-only", action="store_true",
                        help="answer the length probe (empty User-Agent) with headers only")
    args = parser.parse_args()
    server = TestServer(args.host, args.port, args.root, {"probe_headers_only": args.probe_headers_only})
    print("serving %s on http://%s:%d/" % (args.root or "routes", args.host, args.port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
