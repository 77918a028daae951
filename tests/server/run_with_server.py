#!/usr/bin/env python3
"""Runs a command while the test download server listens, and exits with the
command's exit code. The command configures the server through its /_test/
requests. On failure the server's request log is printed.

  run_with_server.py --host H -- COMMAND [ARGS...]
"""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_server  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    server = test_server.TestServer(args.host).start()
    try:
        code = subprocess.call(command)
    finally:
        log = server.log()
        server.stop()
    if code != 0:
        print("server log (last 20 requests):")
        for entry in log[-20:]:
            print("  " + json.dumps({k: entry[k] for k in ("method", "path", "headers")}, ensure_ascii=False))
    return code


if __name__ == "__main__":
    sys.exit(main())
