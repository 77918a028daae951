#!/usr/bin/env python3
"""Start-up and idle memory of installer.exe against its floor, an empty
440 x 540 layered window that shows one white frame (bench/empty_window.exe).

Both are started the same way (the build's wine-run.sh, the warm wineserver of
the build's prefix), alternately, with our test server on the build's
SERVER_HOST:5001 serving the demo site (its control text says V11, so the
installer shows its first page and waits). Starts a private Xvfb when DISPLAY
is unset; on a display of one's own, nothing else may show a 440 x 540 window
meanwhile.

  start-up  from just before the process is started to the X server's
            MapNotify of its 440 x 540 window (read from xev on the root
            window), as the program maps it only after its whole start-up;
  --cold    ends the prefix's wineserver before each start, so every run
            also starts Wine's own processes (a first start after log-in);
            warm (the default) keeps the wineserver the test set-up starts.
  memory    VmRSS (resident) and VmHWM (peak resident) of the Wine process
            from /proc/PID/status, read after the window has been idle on
            its first page for --idle seconds.

Prints each run, then the medians, then the ratios (program / floor).

  startup_window_bench.py BUILD_DIR [--rounds N] [--idle S] [--cold]
"""
import argparse
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

import bench_env

sys.path.insert(0, os.path.join(bench_env.ROOT, "tests", "server"))
import test_server  # noqa: E402

WIDTH, HEIGHT = 440, 540


def cache_value(build, name, default):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip() or default
    return default


class MapWatch:
    """X events of the root window's children, from xev, with arrival times:
    the windows created (or configured) at 440 x 540 and when each was mapped."""

    def __init__(self, env):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.maps = queue.Queue()
        self.sized = set()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        # xev writes the blank line before an event, not after it; the events
        # read here all end with their "override" field.
        event = []
        for line in self.process.stdout:
            now = time.monotonic()
            if not line.strip():
                event = []
                continue
            event.append(line)
            if "override" in line:
                self._event("".join(event), now)
                event = []

    def _event(self, text, now):
        window = re.search(r"\bwindow (0x[0-9a-f]+),\s*(?:\(|override|$)", text)
        if not window:
            return
        if re.search(r"width %d, height %d" % (WIDTH, HEIGHT), text):
            self.sized.add(window.group(1))
        if text.startswith("MapNotify") and window.group(1) in self.sized:
            self.maps.put(now)

    def wait_map(self, timeout):
        return self.maps.get(timeout=timeout)

    def drain(self):
        while not self.maps.empty():
            self.maps.get_nowait()

    def stop(self):
        self.process.kill()
        self.process.wait()


def memory_kb(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


def run_once(wine_run, exe, env, watch, idle, cold=False):
    if cold:
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    watch.drain()
    start = time.monotonic()
    process = subprocess.Popen([wine_run, exe], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        shown = watch.wait_map(timeout=30)
        time.sleep(idle)
        if process.poll() is not None:
            raise RuntimeError("%s ended (code %s) before it was measured" % (exe, process.returncode))
        rss, hwm = memory_kb(process.pid)
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
    time.sleep(0.3)  # let the wineserver see the process go
    return (shown - start) * 1000.0, rss / 1024.0, hwm / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--idle", type=float, default=2.0)
    parser.add_argument("--cold", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    host = cache_value(build, "SERVER_HOST", "127.0.0.1")
    wine_run = os.path.join(build, "wine-run.sh")
    programs = [("installer", os.path.join(build, "installer.exe")),
                ("floor", os.path.join(build, "bench", "empty_window.exe"))]

    server = test_server.TestServer(host, root=os.path.join(build, "demo", "site")).start()
    bench = watch = None
    try:
        bench = bench_env.Environment(build)
        env = dict(bench.env, WINEPREFIX=os.path.join(build, "wineprefix"))
        watch = MapWatch(env)
        time.sleep(0.5)
        for _, exe in programs:  # warm-up, not counted
            run_once(wine_run, exe, env, watch, 0.5)
        results = {name: [] for name, _ in programs}
        for r in range(args.rounds):
            order = programs if r % 2 == 0 else programs[::-1]
            for name, exe in order:
                ms, rss, hwm = run_once(wine_run, exe, env, watch, args.idle, args.cold)
                results[name].append((ms, rss, hwm))
                print("round %d %-9s start-up %7.1f ms  resident %5.1f MB  peak %5.1f MB" % (r + 1, name, ms, rss, hwm),
                      flush=True)
    finally:
        if watch:
            watch.stop()
        if bench:
            bench.close()
        server.stop()

    medians = {name: [bench_env.median([v[i] for v in runs]) for i in range(3)] for name, runs in results.items()}
    print("\n%s start, %d rounds" % ("cold" if args.cold else "warm", args.rounds))
    for name, (ms, rss, hwm) in medians.items():
        print("median %-9s start-up %7.1f ms  resident %5.1f MB  peak %5.1f MB" % (name, ms, rss, hwm))
    (ms, rss, hwm), (fms, frss, fhwm) = medians["installer"], medians["floor"]
    best = min(v[0] for v in results["installer"]) / min(v[0] for v in results["floor"])
    print()
    print("ratio start-up x%.2f (best against best x%.2f)  resident x%.2f  peak x%.2f (peak against the floor's resident x%.2f)"
          % (ms / fms, best, rss / frss, hwm / fhwm, hwm / frss))
    return 0


if __name__ == "__main__":
    sys.exit(main())
