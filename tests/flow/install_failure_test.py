#!/usr/bin/env python3
"""Installs that fail, as whole processes under Wine and Xvfb, each over a good
earlier install whose files are known byte for byte: real clicks on the real
window, the test download server answering one fetch wrongly (or staying
silent, or going away), the failure message read from the real box and
answered with a real key. Judged by the box, the window's pixels, the files
in the install folder, a snapshot of the whole drive C: and the desktop, and
a second install with the fault removed. Also: a server that falls silent,
one that trickles, and close requests while an install runs.

  install_failure_test.py --build-dir B --host H --tool PROGRAM --probe msgbox_probe.exe --case NAME
  install_failure_test.py --list
"""
import configparser
import hashlib
import io
import os
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
import install_flow_test as flow  # noqa: E402
import server_check_test as e2e  # noqa: E402
import test_server  # noqa: E402
from server_check_test import Failed, check  # noqa: E402

FAILED_TEXT = "安装失败，请稍后重试"
EXIT_QUESTION = "您确定现在退出安装吗？"
CAPTION = "提示"
WIDTH, HEIGHT = 440, 540
EXIT_BUTTON = (370 + 13, 44 + 13)
# A blank spot of the panel on every page: the pointer rests there for every
# screenshot, so that no unit shows its hover face.
RESTING_POINT = (60, 490)
# The ring 进度条EX1 and the label 标签_进度 inside it, in window coordinates.
RING = (30 + 115, 30 + 150, 150, 150)
PERCENT_LABEL = (30 + 139, 30 + 197, 102, 58)
SILENCE_MS = 65000  # longer than the program's 30 s, shorter than the server's bound

AVATAR = "/qfa/shuju/yxtx.zip"
LIBCURL = "/qfa/shuju/libcurl.dll"
HPSOCKET = "/qfa/shuju/HPSocket4C.dll"
COSMETIC = "/qfa/shuju/mhtp.zip"
EXE = "/qfa/exe/zcx/QX_z.exe"
# The flow's steps in order; a case names the step that fails.
STEPS = ["avatar", "libcurl", "hpsocket", "cosmetic", "exe", "ini", "shortcut", "avatar_unzip", "cosmetic_check",
         "resource_empty", "cosmetic_unzip", "done"]
FETCH_STEP = {AVATAR: "avatar", LIBCURL: "libcurl", HPSOCKET: "hpsocket", COSMETIC: "cosmetic", EXE: "exe"}


def pattern(size, seed):
    return test_server.pattern_bytes(size, seed)


def make_zip(entries, stored=()):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries:
            z.writestr(name, content, zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED)
    return data.getvalue()


def damaged_zip(entries, victim):
    """A zip whose entry `victim` (stored) has one byte of its data changed: its CRC check fails."""
    data = bytearray(make_zip(entries, stored=(victim,)))
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        info = z.getinfo(victim)
    name_length = data[info.header_offset + 26] | data[info.header_offset + 27] << 8
    extra_length = data[info.header_offset + 28] | data[info.header_offset + 29] << 8
    data[info.header_offset + 30 + name_length + extra_length + 100] ^= 0xFF
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        assert z.testzip() == victim
    return bytes(data)


# What an earlier good install left, and what this server serves.
EARLIER = {
    "libcurl.dll": b"MZ" + pattern(50000, 31),
    "HPSocket4C.dll": b"MZ" + pattern(30000, 32),
    "QXrivi.exe": b"MZ" + pattern(80000, 33),
    "Config/user.cfg": b"the tool's own settings",
    "Data/image/head/a.png": b"earlier avatar a",
    "Data/image/head/kept.png": b"earlier avatar that the pack does not hold",
    "Data/image/x.png": b"earlier cosmetic x",
    "Data/image/resource/old.png": b"earlier resource",
    "Data/image/resource/deep/old2.png": b"earlier deep resource",
}
FOLDER_SET = ["Data", "Config", "resource", "resource/Mountcache", "Data/image", "Data/image/head",
              "Data/image/uncentered"]
NEW_LIBCURL = b"MZ" + pattern(50000, 41)
NEW_HPSOCKET = b"MZ" + pattern(30000, 42)
# The large entry puts one 10240-byte read below 1% of the pack, so the ring
# stays at 0 while the pack's first read is in.
AVATAR_ENTRIES = [("a.png", b"new avatar a"), ("头像1.png", b"new avatar one"), ("sub/b.png", pattern(20000, 43)),
                  ("big.png", pattern(1200000, 44))]
COSMETIC_ENTRIES = [("x.png", pattern(30000, 45)), ("resource/skin.png", b"new skin")]
AVATARS = make_zip(AVATAR_ENTRIES, stored=("big.png",))
COSMETICS = make_zip(COSMETIC_ENTRIES)
LOGIN_PAGE = b"<html><head><title>Login</title></head><body>sign in</body></html>"
PROMPT = flow.PROMPT
ABSENT = None
DIR = "<dir>"


def new_files(tool_bytes, avatar_entries=AVATAR_ENTRIES, cosmetic_entries=COSMETIC_ENTRIES):
    """Every file a whole install writes: path -> (step, content)."""
    files = {"libcurl.dll": ("libcurl", NEW_LIBCURL), "HPSocket4C.dll": ("hpsocket", NEW_HPSOCKET),
             "QXrivi.exe": ("exe", tool_bytes)}
    for name, content in avatar_entries:
        files["Data/image/head/" + name] = ("avatar_unzip", content)
    for name, content in cosmetic_entries:
        files["Data/image/" + name] = ("cosmetic_unzip", content)
    return files


def read(path):
    with open(path, "rb") as f:
        return f.read()


def folder_state(folder):
    """Every path below the folder: its bytes, or DIR."""
    state = {}
    for parent, dirs, files in os.walk(folder):
        for name in dirs:
            state[os.path.relpath(os.path.join(parent, name), folder)] = DIR
        for name in files:
            state[os.path.relpath(os.path.join(parent, name), folder)] = read(os.path.join(parent, name))
    return state


def describe(content):
    if content is ABSENT:
        return "absent"
    if content == DIR:
        return "a folder"
    return "%d bytes (md5 %s)" % (len(content), hashlib.md5(content).hexdigest()[:8])


def folder_problems(before, after, new, failed_at):
    """What differs from an install that stopped at step failed_at: files of
    earlier steps new, the failing step's own files either way, later ones as
    before; nothing else (no archive, no temporary file)."""
    at = STEPS.index(failed_at)
    emptied = at > STEPS.index("resource_empty")
    problems = []
    allowed_dirs = set()
    for rel in sorted(set(before) | set(after) | set(new)):
        got, old = after.get(rel, ABSENT), before.get(rel, ABSENT)
        if old == DIR or got == DIR:
            continue
        if emptied and rel.startswith("Data/image/resource/"):
            old = ABSENT
        fresh = ABSENT
        allowed = {old}
        if rel in new:
            step, fresh = new[rel]
            index = STEPS.index(step)
            # An unpacking that fails may have written some entries whole; a failed fetch writes nothing.
            if index < at:
                allowed = {fresh}
            elif index == at and step.endswith("_unzip"):
                allowed = {fresh, old}
        if got not in allowed:
            if got is ABSENT:
                problems.append("%s was removed" % rel)
            elif got == fresh:
                problems.append("%s was replaced by this run's file, expected %s" % (
                    rel, "the earlier one" if old is not ABSENT else "none"))
            elif got == old:
                problems.append("%s is still the earlier file, expected this run's" % rel)
            elif old is ABSENT and fresh is ABSENT:
                problems.append("%s was left behind (%s)" % (rel, describe(got)))
            else:
                problems.append("%s is %s, expected %s" % (rel, describe(got), " or ".join(map(describe, allowed))))
        if got is not ABSENT:
            parent = os.path.dirname(rel)
            while parent:
                allowed_dirs.add(parent)
                parent = os.path.dirname(parent)
    for rel in sorted(set(before) | set(after)):
        if after.get(rel) == DIR and before.get(rel) != DIR and rel not in allowed_dirs:
            problems.append("folder %s was made" % rel)
        if before.get(rel) == DIR and after.get(rel) != DIR and not (emptied and rel.startswith("Data/image/resource/")):
            problems.append("folder %s is gone" % rel)
    return problems


class Shot:
    """A screenshot of the window, raw RGB."""

    def __init__(self, data):
        self.data = data

    def rgb(self, x, y):
        i = (y * WIDTH + x) * 3
        return tuple(self.data[i:i + 3])

    def blue(self, x, y):
        r, g, b = self.rgb(x, y)
        return b > 200 and b > r + 80

    def page(self):
        # Inside the quick-install button and just below it; the custom page
        # has its own button lower down; the run button ends higher.
        inside, low, below = self.blue(220, 360), self.blue(220, 400), self.blue(220, 409)
        if inside and low and not below:
            return "quick"
        if not inside and below:
            return "custom"
        if inside and not low:
            return "finished"
        if not (inside or low or below) and self.rgb(75, 65) != (255, 255, 255):
            return "installing"
        return "unknown"

    def ring_fill(self):
        x0, y0, w, h = RING
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if self.blue(x, y))

    def label_ink_width(self):
        """Width of the percentage label's text: "0%" is two glyphs, any other value read here at least three."""
        x0, y0, w, h = PERCENT_LABEL
        columns = [x for x in range(x0, x0 + w) if any(max(self.rgb(x, y)) < 200 for y in range(y0, y0 + h))]
        return columns[-1] - columns[0] + 1 if columns else 0

    def differing(self, other):
        if self.data == other.data:
            return 0
        return sum(1 for i in range(0, len(self.data), 3) if self.data[i:i + 3] != other.data[i:i + 3])


class FailureRun(flow.InstallRun):
    def shot(self, window):
        try:
            data = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=self.env,
                                  capture_output=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            raise Failed("the window could not be captured: it is gone")
        check(len(data) == WIDTH * HEIGHT * 3, "a screenshot of %d bytes" % len(data))
        return Shot(data)

    def save(self, shot, name):
        path = os.path.join(self.args.build_dir, "install-failure-%s-%s.png" % (self.args.case, name))
        subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-", path],
                       input=shot.data, timeout=30)
        return path

    def rest_pointer(self, window):
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                  capture_output=True, text=True, timeout=10).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        subprocess.run(["xdotool", "mousemove", str(int(values["X"]) + RESTING_POINT[0]),
                        str(int(values["Y"]) + RESTING_POINT[1])], env=self.env, timeout=10)

    def settled_shot(self, window, page, timeout=10):
        """The window once it shows the page and two shots in a row agree."""
        self.rest_pointer(window)
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            shot = self.shot(window)
            if shot.page() == page and last is not None and shot.differing(last) == 0:
                return shot
            last = shot
            time.sleep(0.2)
        raise Failed("the window did not settle on the %s page (it shows %s, saved to %s)" %
                     (page, last.page() if last else "nothing", self.save(last, "unsettled") if last else "-"))

    # The prefix ------------------------------------------------------------
    def home(self):
        """$HOME of the Wine runs (wine-run.sh), where the prefix's Desktop links to."""
        return os.path.join(self.args.build_dir, "home")

    def settings_file(self):
        return self.drive_c("Tarnel.ini")

    def link(self):
        """The desktop shortcut; the prefix's Desktop links to $HOME."""
        return os.path.join(self.home(), "QXrivi.lnk")

    def lay_earlier_install(self, folder, ini=True):
        shutil.rmtree(folder, ignore_errors=True)
        for sub in FOLDER_SET + ["Data/image/resource/deep"]:
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        for rel, content in EARLIER.items():
            with open(os.path.join(folder, rel), "wb") as f:
                f.write(content)
        ini_path = self.settings_file()
        if os.path.isdir(ini_path):
            shutil.rmtree(ini_path)
        elif os.path.exists(ini_path):
            os.remove(ini_path)
        if ini:
            # Without the prompt entry, which every run that reaches the settings file adds.
            text = "[BASE]\r\npath=%s\r\n[earlier]\r\nkeep=1\r\n" % flow.windows_path(self, folder)
            with open(ini_path, "wb") as f:
                f.write(text.encode("gbk"))
        if os.path.lexists(self.link()):
            os.remove(self.link())

    def outside_state(self, folder):
        """Every path of drive C: and the desktop outside the install folder,
        by kind, size and time. Left out: the settings file and the shortcut
        (judged apart) and WinINet's own URL cache, which the system keeps."""
        state = {}
        skip = {os.path.realpath(folder), os.path.realpath(self.settings_file())}
        for root in (self.drive_c(), self.home()):
            for parent, dirs, files in os.walk(root):
                dirs[:] = [d for d in dirs if os.path.realpath(os.path.join(parent, d)) not in skip
                           and not (d == "INetCache" and parent.endswith(os.path.join("Microsoft", "Windows")))]
                for name in dirs:
                    state[os.path.join(parent, name)] = DIR
                for name in files:
                    path = os.path.join(parent, name)
                    if os.path.realpath(path) in skip or path == self.link():
                        continue
                    st = os.lstat(path)
                    state[path] = (st.st_size, st.st_mtime_ns)
        return state

    def settings_stat(self):
        path = self.settings_file()
        if os.path.isdir(path):
            return DIR
        if not os.path.exists(path):
            return ABSENT
        st = os.stat(path)
        return (read(path), st.st_mtime_ns)

    # The server --------------------------------------------------------------
    def serve_good(self, server=None):
        server = server or self.start_server()
        server.set_route("/qfa/azq.txt", body=e2e.control("V11"))
        server.set_route(AVATAR, body=AVATARS)
        server.set_route(LIBCURL, body=NEW_LIBCURL)
        server.set_route(HPSOCKET, body=NEW_HPSOCKET)
        server.set_route(COSMETIC, body=COSMETICS)
        server.set_route(EXE, body=read(self.args.tool))
        return server

    # The installer -----------------------------------------------------------
    def start(self):
        process = self.start_installer()
        window = self.visible_window(process)
        check(window, "the start window was not shown")
        return process, window

    def open_custom_page(self, window, choose_drive_c):
        self.click(window, flow.CUSTOM_LINK)
        self.settled_shot(window, "custom")
        if choose_drive_c:
            self.choose_drive_c_root(window)

    def wait_box(self, window, timeout):
        """The first box of the installer within the timeout, or None; stops
        early when the window shows FinishedPage without one."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            box = self.read_box(timeout_ms=1000)
            if box["found"]:
                box["seen"] = time.time()
                return box
            if self.shot(window).page() == "finished":
                return None
        return None

    def answer(self, key, caption=CAPTION):
        """A real key press on the shown box with the caption; pressed again while it stays."""
        def shown_boxes():
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.processes[-1].pid),
                                   "--name", "^%s$" % caption], env=self.env, capture_output=True, text=True,
                                  timeout=10).stdout.split()
        found = shown_boxes()
        check(found, "no X window for the box %r" % caption)
        for _ in range(3):
            subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], env=self.env, timeout=10)
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=self.env, timeout=10)
            # Asked on the Windows side: Wine leaves a closed box's X window mapped for about 2 s.
            for _ in range(5):
                if not self.read_box(timeout_ms=100)["found"]:
                    return
        raise Failed("the box %r stayed after %s" % (caption, key))

    def icon_is_red(self, rect):
        """The box's icon as the screen shows it: the error icon is mostly red."""
        x, y, w, h = rect
        data = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                               "-depth", "8", "rgb:-"], env=self.env, capture_output=True, timeout=30).stdout
        pixels = [data[i:i + 3] for i in range(0, len(data) - 2, 3)]
        red = sum(1 for r, g, b in pixels if r > 150 and g < 110 and b < 110)
        return red * 10 >= len(pixels) * 3

    def close_request(self, how, window):
        if how == "wm_close":
            # Wine's taskkill without /f sends WM_CLOSE to the process's top-level windows.
            self.wine("taskkill", "/im", "installer.exe")
        else:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, timeout=10)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=self.env, timeout=10)

    def shown(self, process):
        return bool(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)], env=self.env,
                                   capture_output=True, text=True, timeout=10).stdout.split())


# Checks ------------------------------------------------------------------------

def box_problems(run, box, text):
    problems = []
    if box["caption"] != CAPTION:
        problems.append("box caption %r" % box["caption"])
    if box["text"] != text:
        problems.append("box text %r" % box["text"])
    if len(box["buttons"]) != 1:
        problems.append("box buttons %r, expected OK alone" % box["buttons"])
    if box.get("owner_class") != e2e.WINDOW_CLASS:
        problems.append("box owned by %r, expected the start window" % box.get("owner_class"))
    if not box.get("icon"):
        problems.append("the box shows no icon")
    elif not run.icon_is_red(box["icon"]):
        problems.append("the box's icon is not the error icon")
    return problems


def settings_problems(run, folder, earlier_stat, written, earlier_section=True):
    now = run.settings_stat()
    if not written:
        return [] if now == earlier_stat else ["the settings file was touched: %s" % describe(
            now[0] if isinstance(now, tuple) else now)]
    if not isinstance(now, tuple):
        return ["the settings file is %s" % describe(now)]
    ini = configparser.ConfigParser(interpolation=None)
    try:
        ini.read_string(now[0].decode("gbk"))
        problems = []
        if ini.get("prompt", "prompt") != PROMPT:
            problems.append("settings prompt %r" % ini.get("prompt", "prompt"))
        if ini.get("BASE", "path") != flow.windows_path(run, folder):
            problems.append("settings path %r" % ini.get("BASE", "path"))
        if earlier_section and ini.get("earlier", "keep", fallback=None) != "1":
            problems.append("the settings file lost its other section")
        return problems
    except (configparser.Error, UnicodeDecodeError) as error:
        return ["the settings file does not parse: %s" % error]


def link_problems(run, folder, written):
    exists = os.path.exists(run.link())
    if not written:
        return ["a desktop shortcut was made"] if exists else []
    if not exists:
        return ["no desktop shortcut"]
    info = subprocess.run(["lnkinfo", run.link()], capture_output=True, text=True, timeout=30).stdout
    target = flow.windows_path(run, folder) + "\\QXrivi.exe"
    return [] if target.lower() in info.lower().replace("\\\\", "\\") else ["shortcut target is not %s" % target]


def outside_problems(before, after):
    problems = []
    for path in sorted(set(before) | set(after)):
        a, b = before.get(path, ABSENT), after.get(path, ABSENT)
        if a == DIR and b == DIR:
            continue
        if a != b:
            what = "made" if a is ABSENT else "removed" if b is ABSENT else "changed"
            problems.append("outside the install folder: %s %s" % (path, what))
    return problems


def climbed_out(run, names):
    """Files of climbing entries wherever a wrong resolution could put them."""
    places = [run.drive_c(), "/", run.args.build_dir, run.home()]
    return [os.path.join(p, n) for p in places for n in names if os.path.lexists(os.path.join(p, n))]


class Install:
    """One case's install folder, page and the state before the first click."""

    def __init__(self, run, folder, page, ini=True):
        self.run, self.folder, self.page = run, folder, page
        run.lay_earlier_install(folder, ini=ini)
        self.before = folder_state(folder)
        self.outside = run.outside_state(folder)
        self.settings = run.settings_stat()
        self.had_earlier_section = ini

    def button(self):
        return flow.QUICK_INSTALL_BUTTON if self.page == "quick" else flow.CUSTOM_INSTALL_BUTTON

    def state_problems(self, new, failed_at):
        run = self.run
        at = STEPS.index(failed_at)
        problems = folder_problems(self.before, folder_state(self.folder), new, failed_at)
        if failed_at != "ini" or not os.path.isdir(run.settings_file()):
            problems += settings_problems(run, self.folder, self.settings, at > STEPS.index("ini"),
                                          self.had_earlier_section)
        problems += link_problems(run, self.folder, at > STEPS.index("shortcut"))
        problems += outside_problems(self.outside, run.outside_state(self.folder))
        return problems


def fail_and_recover(run, install, process, window, failed_at, new, wait=20, silence_from=None):
    """The install fails at the step: the box, the page back, the files; the
    close button asks its question (answered with Cancel)."""
    before_shot = run.settled_shot(window, install.page)
    started = time.time()
    run.click(window, install.button())
    box = run.wait_box(window, wait)
    problems = []
    if box is None:
        shot = run.shot(window)
        problems.append("no failure message within %d s; the window shows the %s page (saved to %s)" %
                        (wait, shot.page(), run.save(shot, "no-box")))
    else:
        problems += box_problems(run, box, FAILED_TEXT)
        if silence_from is not None:
            quiet = box["seen"] - silence_from(started)
            if not 27 <= quiet <= 45:
                problems.append("the failure message came %.1f s after the server fell silent" % quiet)
        run.answer("Return")
        try:
            after_shot = run.settled_shot(window, install.page)
            if after_shot.differing(before_shot):
                problems.append("the %s page differs from before the install in %d pixels (%s, %s)" % (
                    install.page, after_shot.differing(before_shot), run.save(before_shot, "before"),
                    run.save(after_shot, "after")))
        except Failed as failure:
            problems.append(str(failure))
    problems += install.state_problems(new, failed_at)
    check(not problems, "; ".join(problems))

    run.click(window, EXIT_BUTTON)
    question = run.read_box(timeout_ms=5000)
    check(question["found"] and question["text"] == EXIT_QUESTION,
          "the close button did not ask its question: %r" % question)
    run.answer("Escape")
    check(process.poll() is None, "the installer ended after Cancel")


def install_whole(run, install, process, window):
    """A second click with the fault removed installs everything. While the
    avatar pack's response and then its second read are held back, the
    installing page, whenever it is on screen, shows the ring at 0 and "0%"."""
    run.server.set_route(AVATAR, body=AVATARS, delay_ms=1200, pieces=[[10240, 0], [10240, 1200]],
                         probe={"delay_ms": 0, "pieces": [], "cut_after": 0})
    run.settled_shot(window, install.page)
    since = time.time()
    run.click(window, install.button())
    request = run.wait_request(AVATAR, since=since, probe=False)
    shots = []
    time.sleep(max(0.0, request["time"] + 0.6 - time.time()))
    shots.append(run.shot(window))
    first_read = run.wait_request(AVATAR, since=since, probe=False, pieces=1)["marks"][0][1]
    time.sleep(max(0.0, first_read + 0.6 - time.time()))
    shots.append(run.shot(window))
    installing = [s for s in shots if s.page() == "installing"]
    if not installing:
        raise Failed("the installing page was not on screen while the avatar pack was awaited (%s)" %
                     ", ".join(run.save(s, "second-start-%d" % i) for i, s in enumerate(shots)))
    for shot in installing:
        if shot.ring_fill() or not 0 < shot.label_ink_width() <= 40:
            raise Failed("the second install started with the ring at %d filled pixels and a label %d pixels "
                         "wide, not 0 and \"0%%\" (saved to %s)" % (shot.ring_fill(), shot.label_ink_width(),
                                                                   run.save(shot, "second-start")))
    wait_finished_page(run, window, 60)
    problems = install.state_problems(new_files(read(run.args.tool)), "done")
    check(not problems, "after the second install: " + "; ".join(problems))


def wait_finished_page(run, window, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        shot = run.shot(window)
        if shot.page() == "finished":
            return time.time()
        time.sleep(0.3)
    box = run.read_box(timeout_ms=500)
    raise Failed("FinishedPage not shown within %d s (the window shows %s%s)" % (
        timeout, shot.page(), ", box %r" % box["text"] if box["found"] else ""))


# The cases -------------------------------------------------------------------------

def fetch_fault(fault, body):
    return {
        "404": dict(status=404, body=b"<html><body>404 Not Found</body></html>"),
        "500": dict(status=500, body=b"<html><body>500 Internal Server Error</body></html>"),
        "cut_with_length": dict(body=body, cut_after=len(body) // 2),
        # The response itself announces no length; the length probe does.
        "cut_length_on_probe": dict(body=body, content_length=False, cut_after=len(body) // 2,
                                    probe={"content_length": True, "cut_after": 0}),
        "reset": dict(body=body, cut_after=len(body) // 2, reset=True),
        "login_page": dict(body=LOGIN_PAGE, content_type="text/html"),
    }[fault]


def table_case(fault=None, path=None, failed_at=None, avatars=None, cosmetics=None, settings_folder=False,
               server_gone=False, custom=False, climbing=()):
    def case(run):
        if custom:
            folder = run.drive_c("Tarnel")
            page = "custom"
        else:
            folder = run.default_folder()
            page = "quick"
        server = run.serve_good()
        process, window = run.start()
        if custom:
            run.settled_shot(window, "quick")
            run.open_custom_page(window, choose_drive_c=True)
        install = Install(run, folder, page, ini=not settings_folder)
        if settings_folder:
            os.makedirs(run.settings_file())
            install.settings = run.settings_stat()
        tool = read(run.args.tool)
        avatar_entries = AVATAR_ENTRIES
        if path:
            good = {AVATAR: AVATARS, LIBCURL: NEW_LIBCURL, HPSOCKET: NEW_HPSOCKET, COSMETIC: COSMETICS, EXE: tool}
            server.set_route(path, **fetch_fault(fault, good[path]))
        if avatars:
            avatar_entries, body = avatars
            server.set_route(AVATAR, body=body)
        if cosmetics:
            server.set_route(COSMETIC, body=cosmetics)
        if server_gone:
            run.settled_shot(window, page)
            server.stop()
            run.server = None
        try:
            fail_and_recover(run, install, process, window, failed_at or FETCH_STEP[path],
                             new_files(tool, avatar_entries=[e for e in avatar_entries if e[0] not in climbing]))
            climbed = climbed_out(run, [os.path.basename(name.replace("\\", "/")) for name in climbing])
            check(not climbed, "a climbing entry was written: %r" % climbed)
            # The fault removed.
            run.serve_good(None if server_gone else run.server)
            if settings_folder:
                os.rmdir(run.settings_file())
                install.settings = ABSENT
            install_whole(run, install, process, window)
        finally:
            if custom:
                shutil.rmtree(folder, ignore_errors=True)
    return case


def climbing_pack(name):
    entries = AVATAR_ENTRIES[:2] + [(name, b"climbed out")] + AVATAR_ENTRIES[2:]
    return entries, make_zip(entries, stored=("big.png",))


def quick_page_over_earlier_install(run):
    """The good server, the installer on its first page and an earlier install in the default folder."""
    server = run.serve_good()
    process, window = run.start()
    return server, process, window, Install(run, run.default_folder(), "quick"), read(run.args.tool)


def silent_case(kind):
    """The server accepts and says nothing (or stops saying anything) for 65 s."""
    def case(run):
        server, process, window, install, tool = quick_page_over_earlier_install(run)
        silent = dict(silent_ms=SILENCE_MS, max_wait_ms=SILENCE_MS)
        if kind == "download":
            # Headers and two reads' worth, then nothing.
            server.set_route(COSMETIC, body=pattern(60000, 46), cut_after=20480, pieces=[[20480, 0], [0, SILENCE_MS]],
                             max_wait_ms=SILENCE_MS, probe={"pieces": [], "cut_after": 0})

            def quiet_since(started):
                return run.wait_request(COSMETIC, since=started, probe=False, pieces=1)["marks"][0][1]
            fail_and_recover(run, install, process, window, "cosmetic", new_files(tool), wait=50,
                             silence_from=quiet_since)
        elif kind == "library":
            server.set_route(LIBCURL, body=NEW_LIBCURL, **silent)
            fail_and_recover(run, install, process, window, "libcurl", new_files(tool), wait=50,
                             silence_from=lambda started: run.wait_request(LIBCURL, since=started)["time"])
        else:
            # The length probe gives 0 after 30 s, and the install goes on.
            server.set_route(EXE, body=tool, probe=dict(silent))
            run.settled_shot(window, "quick")
            started = time.time()
            run.click(window, flow.QUICK_INSTALL_BUTTON)
            probe = run.wait_request(EXE, since=started, probe=True)
            finished = wait_finished_page(run, window, 50)
            check(finished - probe["time"] >= 27, "the probe was given up after %.1f s" % (finished - probe["time"]))
            problems = install.state_problems(new_files(tool), "done")
            check(not problems, "; ".join(problems))
            return
        run.serve_good(run.server)
        install_whole(run, install, process, window)
    return case


def case_silent_server_check(run):
    server = run.start_server()
    server.set_route("/qfa/azq.txt", body=e2e.control("V11"), silent_ms=SILENCE_MS, max_wait_ms=SILENCE_MS)
    process = run.start_installer()
    request = run.wait_request("/qfa/azq.txt")
    box = run.read_box(timeout_ms=45000)
    check(box["found"], "no message within 45 s of the control text's request")
    waited = time.time() - request["time"]
    check(27 <= waited <= 45, "the message came %.1f s after the request" % waited)
    check(box["text"] == e2e.CONNECT_FAILED and box["caption"] == CAPTION, "box %r" % box)
    run.answer("Return")
    code = run.wait_exit(process)
    check(code == 0, "exit code %d" % code)


def slow_case(path):
    """10 KiB every 5 s for 60 s: a fetch that keeps sending is not cut off."""
    def case(run):
        server, process, window, install, tool = quick_page_over_earlier_install(run)
        body = {EXE: tool, LIBCURL: NEW_LIBCURL + pattern(122880 - len(NEW_LIBCURL), 47)}[path]
        server.set_route(path, body=body, pieces=[[10240, 5000]] * 12, max_wait_ms=SILENCE_MS,
                         probe={"pieces": [], "cut_after": 0})
        run.settled_shot(window, "quick")
        started = time.time()
        run.click(window, flow.QUICK_INSTALL_BUTTON)
        request = run.wait_request(path, since=started, probe=False)
        box = run.wait_box(window, 80)
        check(box is None, "the install failed: %r" % (box and box["text"]))
        check(run.shot(window).page() == "finished", "FinishedPage not shown within 80 s")
        check(time.time() - request["time"] >= 59, "finished before the server had sent everything")
        new = new_files(tool)
        if path == LIBCURL:
            new["libcurl.dll"] = ("libcurl", body)
        problems = install.state_problems(new, "done")
        check(not problems, "; ".join(problems))
    return case


def close_case(how, during_download):
    def case(run):
        server, process, window, install, tool = quick_page_over_earlier_install(run)
        run.settled_shot(window, "quick")
        if not during_download:
            run.close_request(how, window)
            check(run.wait_exit(process, timeout=15) == 0, "exit code %s" % process.poll())
            check(folder_state(install.folder) == install.before, "the install folder changed")
            return
        server.set_route(EXE, body=tool, pieces=[[10240, 1000]] * 8, max_wait_ms=10000,
                         probe={"pieces": [], "cut_after": 0})
        started = time.time()
        run.click(window, flow.QUICK_INSTALL_BUTTON)
        run.wait_request(EXE, since=started, probe=False, pieces=1)
        run.close_request(how, window)
        # The window stays through the rest of the download (seven more reads, a second apart) and the install.
        deadline = time.time() + 30
        while True:
            check(process.poll() is None, "the installer ended (code %s) after the close request" % process.poll())
            check(run.shown(process), "the window vanished after the close request")
            if run.shot(window).page() == "finished":
                break
            check(time.time() < deadline, "FinishedPage not shown within 30 s of the close request")
            time.sleep(0.3)
        problems = install.state_problems(new_files(tool), "done")
        check(not problems, "; ".join(problems))
        # After the install the system's close command ends the program again.
        run.close_request(how, window)
        check(run.wait_exit(process, timeout=15) == 0, "exit code %s after the install" % process.poll())
    return case


def table():
    cases = {}
    for path, name in ((AVATAR, "avatar"), (LIBCURL, "libcurl"), (HPSOCKET, "hpsocket"), (COSMETIC, "cosmetic"),
                       (EXE, "exe")):
        # A library fetch has no length probe: with no length at all a cut
        # body cannot be told from a whole one.
        faults = ["404", "500", "cut_with_length", "reset"]
        if path in (AVATAR, COSMETIC, EXE):
            faults.insert(3, "cut_length_on_probe")
        if path in (LIBCURL, HPSOCKET, EXE):
            faults.append("login_page")
        for fault in faults:
            cases["%s_%s" % (name, fault)] = table_case(fault, path)
    cases["server_gone_after_start_page"] = table_case(server_gone=True, failed_at="avatar")
    cases["cosmetic_pack_damaged"] = table_case(
        cosmetics=damaged_zip(COSMETIC_ENTRIES + [("zz.png", pattern(5000, 48))], "zz.png"),
        failed_at="cosmetic_check")
    for kind, name in (("slash", "../climbed_slash.png"), ("backslash", "..\\climbed_backslash.png"),
                       ("drive", "C:/climbed_drive.png"), ("absolute", "/climbed_absolute.png")):
        cases["avatar_pack_climbs_out_" + kind] = table_case(avatars=climbing_pack(name), failed_at="avatar_unzip",
                                                             climbing=(name,))
    cases["settings_file_is_a_folder"] = table_case(settings_folder=True, failed_at="ini")
    cases["custom_install_libcurl_404"] = table_case("404", LIBCURL, custom=True)
    cases["silent_server_check"] = case_silent_server_check
    cases["silent_download"] = silent_case("download")
    cases["silent_length_probe"] = silent_case("probe")
    cases["silent_library"] = silent_case("library")
    cases["slow_download"] = slow_case(EXE)
    cases["slow_library"] = slow_case(LIBCURL)
    for how in ("wm_close", "alt_f4"):
        cases["close_%s_during_download" % how] = close_case(how, True)
        cases["close_%s_on_quick_page" % how] = close_case(how, False)
    return cases


CASES = table()


if __name__ == "__main__":
    sys.exit(flow.main(CASES, FailureRun, "install-failure"))
