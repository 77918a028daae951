#!/usr/bin/env python3
"""A whole quick install of a realistic payload (bench/make_payload.py) by the
real installer.exe under Wine, with a real click, served by the test server
on the build's SERVER_HOST, against its floor: the bare 10240-byte
InternetReadFile loop for the same five files (bare_fetch_bench.exe) plus
native unzip of the same two archives. Each round runs the floor, a fresh
install and an install over an earlier one of the same payload (every file
there already, overwritten; the resource folder emptied first). Prints
medians of the total and of its phases, the ratios last.

  bench/install_bench.py BUILD_DIR [--rounds N] [--files N] [--megabytes M]

Phases come from the server's request log (the arrival of each file's first
request) and from files the install writes, watched every millisecond: the
executable complete, the desktop shortcut, each pack's first and last entry
(the last is a small file at the top), each written after the click, the
archive deleted; the finished page
is seen on the screen, at the run button's place. Needs nothing else on port
5001 of that host; starts a private Xvfb when DISPLAY is unset.
"""
import argparse
import ctypes
import ctypes.util
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types

import bench_env
import make_payload

sys.path.insert(0, os.path.join(bench_env.ROOT, "tests", "flow"))
import install_flow_test as flow  # noqa: E402
from server_check_test import control, is_blue  # noqa: E402

SERVED = {  # server path: payload file, in the order of the install
    "/qfa/shuju/yxtx.zip": make_payload.AVATAR_PACK,
    "/qfa/shuju/libcurl.dll": "libcurl.dll",
    "/qfa/shuju/HPSocket4C.dll": "HPSocket4C.dll",
    "/qfa/shuju/mhtp.zip": make_payload.COSMETIC_PACK,
    "/qfa/exe/zcx/QX_z.exe": make_payload.EXECUTABLE,
}
EARLIER_MARKER = "earlier-install.txt"


class Screen:
    """One pixel of the X screen, read with XGetImage (a frame apart, not a screenshot)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display %s" % display)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def colour(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        value = self.x11.XGetPixel(image, 0, 0)
        self.x11.XDestroyImage(image)
        return "#%06X" % (value & 0xFFFFFF)


class Watcher(threading.Thread):
    """Records when each step of one install is first seen."""

    def __init__(self, run, screen, point, manifest):
        super().__init__(daemon=True)
        folder = run.default_folder()
        head, image = os.path.join(folder, "Data", "image", "head"), os.path.join(folder, "Data", "image")
        packs = manifest["packs"]
        self.exe = os.path.join(folder, "QXrivi.exe")
        self.exe_size = manifest["files"][make_payload.EXECUTABLE]
        users = glob.glob(run.drive_c("users", "*"))
        self.links = [os.path.join(u, "Desktop", "QXrivi.lnk") for u in users] + [
            os.path.join(run.env.get("HOME", ""), "Desktop", "QXrivi.lnk")]
        self.avatar_last = os.path.join(head, packs[make_payload.AVATAR_PACK]["last"])
        self.cosmetic_first = os.path.join(image, packs[make_payload.COSMETIC_PACK]["first"])
        self.cosmetic_last = os.path.join(image, packs[make_payload.COSMETIC_PACK]["last"])
        self.archive = os.path.join(image, "美化.zip")
        self.screen, self.point = screen, point
        self.seen = {}
        self.stop = False
        self.click = None

    def mark(self, name, condition):
        if name not in self.seen and condition():
            self.seen[name] = time.time()

    def after(self, name):
        return name in self.seen

    def written(self, path):
        """Written by this install: the earlier install's files are older than the click."""
        try:
            return os.stat(path).st_mtime >= self.click
        except OSError:
            return False

    def run(self):
        left_first_page = False
        while not self.stop and "finished" not in self.seen:
            self.mark("exe", lambda: self.written(self.exe) and os.path.getsize(self.exe) == self.exe_size)
            self.mark("link", lambda: any(self.written(p) for p in self.links))
            self.mark("avatar last", lambda: self.written(self.avatar_last))
            self.mark("cosmetic first", lambda: self.after("avatar last") and self.written(self.cosmetic_first))
            self.mark("cosmetic last", lambda: self.after("cosmetic first") and self.written(self.cosmetic_last))
            self.mark("archive deleted", lambda: self.after("cosmetic last") and not os.path.exists(self.archive))
            blue = is_blue(self.screen.colour(*self.point))
            left_first_page = left_first_page or not blue
            self.mark("finished", lambda: left_first_page and blue and self.after("archive deleted"))
            time.sleep(0.001)


def phases(click, log, seen):
    """(name, seconds) of one install, from the click to the finished page."""
    arrival = {}
    for entry in log:
        arrival.setdefault(entry["path"].split("?")[0], entry["time"])
    t = [click] + [arrival[path] for path in SERVED] + [seen[k] for k in (
        "exe", "link", "avatar last", "cosmetic first", "cosmetic last", "finished")]
    names = ["start of the install", "avatar pack download", "first library", "second library",
             "cosmetic pack download", "executable download", "settings file and shortcut", "unpacking avatar pack",
             "emptying the resource folder", "unpacking cosmetic pack", "deletions and finished page"]
    return list(zip(names, [b - a for a, b in zip(t, t[1:])]))


GROUPS = {  # phase names that each total of the report adds up
    "downloads": ("avatar pack download", "cosmetic pack download", "executable download"),
    "library fetches": ("first library", "second library"),
    "unpacking": ("unpacking avatar pack", "unpacking cosmetic pack"),
    "emptying": ("emptying the resource folder",),
}


def install(run, screen, manifest, earlier):
    """One quick install from the click to the finished page; its phases."""
    run.clean()
    folder = run.default_folder()
    if earlier:
        # What the earlier install left: both packs unpacked (native unzip keeps the entries'
        # old times), the programs, and a file of its own in the resource folder.
        image = os.path.join(folder, "Data", "image")
        os.makedirs(os.path.join(image, "head"))
        for pack, into in ((make_payload.AVATAR_PACK, os.path.join(image, "head")),
                           (make_payload.COSMETIC_PACK, image)):
            subprocess.run(["unzip", "-qq", "-o", os.path.join(run.payload, pack), "-d", into], check=True)
        for path, name in SERVED.items():
            if not name.endswith(".zip"):
                shutil.copy(os.path.join(run.payload, name), os.path.join(folder, os.path.basename(path)))
        os.rename(os.path.join(folder, "QX_z.exe"), os.path.join(folder, "QXrivi.exe"))
        with open(os.path.join(image, "resource", EARLIER_MARKER), "wb") as f:
            f.write(b"from the earlier install")
    with run.server.lock:
        run.server.requests.clear()
    process = run.start_installer()
    window = run.visible_window(process)
    flow.check(window, "the start window was not shown")
    time.sleep(1.0)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=run.env, capture_output=True,
                              text=True, timeout=10).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    point = (int(values["X"]) + flow.RUN_BUTTON[0], int(values["Y"]) + flow.RUN_BUTTON[1])
    watcher = Watcher(run, screen, point, manifest)
    button = (int(values["X"]) + flow.QUICK_INSTALL_BUTTON[0], int(values["Y"]) + flow.QUICK_INSTALL_BUTTON[1])
    subprocess.run(["xdotool", "mousemove", str(button[0]), str(button[1])], env=run.env, timeout=10)
    time.sleep(0.3)
    click = watcher.click = time.time()  # xdotool's own start counts against the install
    watcher.start()
    subprocess.run(["xdotool", "click", "1"], env=run.env, timeout=10)
    watcher.join(180)
    watcher.stop = True
    try:
        flow.check("finished" in watcher.seen, "no finished page within 180 s; seen %r" % sorted(watcher.seen))
        counts = [sum(len(files) for _, _, files in os.walk(os.path.join(folder, "Data", "image", sub)))
                  for sub in ("head", "resource")]
        flow.check(os.path.getsize(os.path.join(folder, "libcurl.dll")) == manifest["files"]["libcurl.dll"],
                   "libcurl.dll incomplete")
        flow.check(counts[0] >= 900 and counts[1] >= 900, "unpacked files %r" % counts)
        flow.check(not os.path.exists(os.path.join(folder, "Data", "image", "resource", EARLIER_MARKER)),
                   "the resource folder was not emptied")
        return phases(click, run.server.log(), watcher.seen)
    finally:
        process.kill()
        process.wait()


def floor(run, env, manifest):
    """(downloads, library fetches, unpacking) of the floor, in seconds."""
    urls = ["http://%s:5001%s" % (run.args.host, path) for path in SERVED]
    lines = env.wine(os.path.join(env.build_dir, "bench", "bare_fetch_bench.exe"), *urls).split("\n")
    fetched = {}
    for line in lines:
        words = line.split()
        if len(words) == 3:
            fetched[words[2].split(":5001")[1]] = (float(words[0]), int(words[1]))
    for path, name in SERVED.items():
        flow.check(fetched.get(path, (0, 0))[1] == manifest["files"][name], "bare fetch of %s: %r" % (path, fetched))
    out = env.drive_c("install-bench-native")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    unzip = sum(bench_env.timed(["unzip", "-qq", "-o", os.path.join(run.payload, pack), "-d", os.path.join(out, pack)])
                for pack in (make_payload.AVATAR_PACK, make_payload.COSMETIC_PACK))
    shutil.rmtree(out, ignore_errors=True)
    downloads = sum(fetched[p][0] for p in ("/qfa/shuju/yxtx.zip", "/qfa/shuju/mhtp.zip", "/qfa/exe/zcx/QX_z.exe"))
    libraries = sum(fetched[p][0] for p in ("/qfa/shuju/libcurl.dll", "/qfa/shuju/HPSocket4C.dll"))
    return {"downloads": downloads, "library fetches": libraries, "unpacking": unzip}


def report(title, runs, floors):
    print("%s: median of %d installs, seconds" % (title, len(runs)))
    for i, (name, _) in enumerate(runs[0]):
        print("  %-32s %7.3f" % (name, bench_env.median([r[i][1] for r in runs])))
    totals = {"total": bench_env.median([sum(s for _, s in r) for r in runs])}
    for group, names in GROUPS.items():
        totals[group] = bench_env.median([sum(s for n, s in r if n in names) for r in runs])
    floor_total = sum(bench_env.median([f[k] for f in floors]) for k in floors[0])
    for group in GROUPS:
        if group in floors[0]:
            f = bench_env.median([x[group] for x in floors])
            print("  %-20s %7.3f   floor %7.3f   x%.2f" % (group, totals[group], f, totals[group] / f))
        else:
            print("  %-20s %7.3f   (no floor)" % (group, totals[group]))
    print("  %-20s %7.3f   floor %7.3f" % ("total", totals["total"], floor_total))
    return totals["total"] / floor_total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--megabytes", type=int, default=20)
    args = parser.parse_args()
    env = bench_env.Environment(args.build_dir)
    cache = open(os.path.join(env.build_dir, "CMakeCache.txt"), encoding="utf-8").read()
    host = next((line.split("=", 1)[1] for line in cache.splitlines() if line.startswith("SERVER_HOST:")),
                "127.0.0.1")
    work = tempfile.mkdtemp(prefix="install-bench-")
    os.environ["DISPLAY"] = env.env["DISPLAY"]
    run = flow.InstallRun(types.SimpleNamespace(build_dir=env.build_dir, host=host), work)
    run.payload = os.path.join(work, "payload")
    manifest = make_payload.payload(run.payload, args.files, args.megabytes)
    print("payload: %s" % ", ".join("%s %.2f MB" % (n, s / 1e6) for n, s in manifest["files"].items()), flush=True)
    screen = Screen(env.env["DISPLAY"])
    server = run.start_server()
    server.set_route("/qfa/azq.txt", body=control("V11"))
    for path, name in SERVED.items():
        with open(os.path.join(run.payload, name), "rb") as f:
            server.set_route(path, body=f.read())
    results = {"fresh": [], "over an earlier install": []}
    floors = []
    try:
        for i in range(args.rounds):
            floors.append(floor(run, env, manifest))
            for title in results:
                results[title].append(install(run, screen, manifest, earlier=title != "fresh"))
            print("round %d: floor %.3f s, installs %s s" % (i + 1, sum(floors[-1].values()), ", ".join(
                "%.3f" % sum(s for _, s in r[-1]) for r in results.values())), flush=True)
        ratios = {title: report(title, runs, floors) for title, runs in results.items()}
        for title, ratio in ratios.items():
            print("ratio whole install (%s) / floor: x%.2f" % (title, ratio))
    finally:
        run.clean()
        run.close()
        env.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
