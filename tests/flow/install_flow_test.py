#!/usr/bin/env python3
"""The quick and the custom install as whole processes under Wine and Xvfb:
real clicks on the real window, the test download server serving the control
text, two real zip archives, two DLLs and a real program; judged by the files
in the prefix's drive C, the settings file read with configparser, the
shortcut read with lnkinfo, the server's request log and the exit code after
the run button.

  install_flow_test.py --build-dir B --host H --tool PROGRAM --case NAME
  install_flow_test.py --list
"""
import argparse
import configparser
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
import server_check_test as e2e  # noqa: E402
import test_server  # noqa: E402
from server_check_test import Failed, check  # noqa: E402

# Centres of the units, in window coordinates (the panel lies at 30, 30).
QUICK_INSTALL_BUTTON = (30 + 80 + 110, 30 + 324 + 25)
CUSTOM_LINK = (30 + 80 + 110, 30 + 388 + 14)
CUSTOM_INSTALL_BUTTON = (30 + 75 + 115, 30 + 343 + 20)
RUN_BUTTON = (30 + 93 + 97, 30 + 325 + 20)
FOLDER_BUTTON = (30 + 318 + 13, 30 + 283 + 13)
# In the folder dialog, from the tree's first item (the desktop): the last
# top-level item is the computer, its first item drive C:. Wine's dialog
# returns the tree's selection, but will not close while its edit line holds
# the drive's display name "(C:)", so the path is typed there as well.
TO_DRIVE_C = ["End", "Right", "Down"]
DIALOG_EDIT_LINE = (224, 282)
# Pixels that tell the installing page: the small emblem beside its title
# (white on the first page), and white above the ring (the large emblem on
# the first page, the blue header on the custom page).
SMALL_EMBLEM = (75, 65)
ABOVE_THE_RING = (220, 150)
# How long the server waits before it answers the first archive's requests.
FIRST_DOWNLOAD_WAIT_MS = 1500

PROMPT = "这是QX助手生成的一个配置文件，请勿删除"
LIBCURL = b"MZ placeholder libcurl"
HPSOCKET = b"MZ placeholder HPSocket4C"


def make_zip(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries:
            z.writestr(name, content)
    return data.getvalue()


AVATARS = make_zip([("a.png", b"avatar a"), ("头像1.png", b"avatar one"), ("sub/b.png", b"avatar b" * 2000)])
COSMETICS = make_zip([("resource/skin.png", b"skin"), ("x.png", b"cosmetic x" * 5000)])


class InstallRun(e2e.Run):
    def drive_c(self, *parts):
        return os.path.join(self.args.build_dir, "wineprefix", "drive_c", *parts)

    def appdata(self):
        found = glob.glob(self.drive_c("users", "*", "AppData", "Roaming"))
        check(found, "no application-data folder in the prefix")
        return found[0]

    def default_folder(self):
        return os.path.join(self.appdata(), "Tarnel")

    def desktop_links(self):
        home = self.env.get("HOME", "")
        return glob.glob(self.drive_c("users", "*", "Desktop", "QXrivi.lnk")) + glob.glob(
            os.path.join(home, "Desktop", "QXrivi.lnk"))

    def clean(self):
        shutil.rmtree(self.default_folder(), ignore_errors=True)
        for path in [self.drive_c("Tarnel.ini")] + self.desktop_links():
            if os.path.exists(path):
                os.remove(path)

    def serve_install(self, tool):
        server = self.start_server()
        server.set_route("/qfa/azq.txt", body=e2e.control("V11"))
        server.set_route("/qfa/shuju/yxtx.zip", body=AVATARS)
        server.set_route("/qfa/shuju/mhtp.zip", body=COSMETICS)
        server.set_route("/qfa/shuju/libcurl.dll", body=LIBCURL)
        server.set_route("/qfa/shuju/HPSocket4C.dll", body=HPSOCKET)
        with open(tool, "rb") as f:
            server.set_route("/qfa/exe/zcx/QX_z.exe", body=f.read())
        return server

    def start_on_first_page(self):
        """The server set up for an install and the installer waiting on its first page."""
        self.serve_install(self.args.tool)
        process = self.start_installer()
        window = self.visible_window(process)
        check(window, "the start window was not shown")
        time.sleep(1.0)
        return process, window

    def click(self, window, point):
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                  capture_output=True, text=True, timeout=10).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        x, y = int(values["X"]) + point[0], int(values["Y"]) + point[1]
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=self.env, timeout=10)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "1"], env=self.env, timeout=10)

    def choose_drive_c_root(self, window):
        """The folder dialog of the custom page answered with real keys: drive C:'s root."""
        self.click(window, FOLDER_BUTTON)
        dialog = self.read_box()
        check(dialog["found"], "the folder dialog did not show")
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % dialog["caption"]], env=self.env,
                               capture_output=True, text=True, timeout=10).stdout.split()
        check(found, "no X window for the folder dialog %r" % dialog["caption"])
        subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], env=self.env, timeout=10)
        time.sleep(0.3)
        for key in TO_DRIVE_C:
            subprocess.run(["xdotool", "key", key], env=self.env, timeout=10)
            time.sleep(0.4)
        self.click(found[-1], DIALOG_EDIT_LINE)
        for command in (["key", "ctrl+a"], ["type", "--delay", "60", "C:\\"], ["key", "Return"]):
            subprocess.run(["xdotool", *command], env=self.env, timeout=10)
            time.sleep(0.4)
        time.sleep(1.0)
        check(not self.read_box(timeout_ms=500)["found"], "the folder dialog is still open")

    def window_colours(self, window, points):
        """The colours ("#RRGGBB") at points of one screenshot of the window."""
        shot = os.path.join(self.work, "window.png")
        subprocess.run(["xdotool", "windowraise", window], env=self.env, timeout=10)
        subprocess.run(["import", "-window", window, shot], env=self.env, timeout=30)
        colours = []
        for x, y in points:
            out = subprocess.run(["convert", shot, "-depth", "8", "-crop", "1x1+%d+%d" % (x, y), "txt:-"],
                                 capture_output=True, text=True, timeout=30).stdout
            colours.append(next((w[:7].upper() for w in out.split() if w.startswith("#") and len(w) >= 7), None))
        return colours

    def wait_request(self, path, timeout=20, since=0, probe=None, pieces=0):
        """The server's log entry of the first request for path, once it has
        come: of those that arrived after since; with probe True or False only
        the length probe (empty user agent) or only the others; once the
        server has sent that many of the route's pieces."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [e for e in self.server.log() if e["path"] == path and e["time"] >= since and
                     (probe is None or (not test_server.header(e, "User-Agent")) == probe) and
                     len(e["marks"]) >= pieces]
            if found:
                return found[0]
            time.sleep(0.02)
        raise Failed("no request for %s (probe %s, %d pieces sent) within %d s" % (path, probe, pieces, timeout))

    def wait_finished(self, folder, timeout=90):
        """The last file steps: the settings file written and both archives deleted."""
        archives = [os.path.join(folder, "Data", "image", "head", "头像.zip"),
                    os.path.join(folder, "Data", "image", "美化.zip")]
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.drive_c("Tarnel.ini")) and os.path.isdir(folder) and \
                    not any(os.path.exists(a) for a in archives) and \
                    os.path.exists(os.path.join(folder, "Data", "image", "x.png")):
                time.sleep(1.0)  # the page switch follows the deletions
                return
            time.sleep(0.3)
        state = {path: os.path.exists(path) for path in [self.drive_c("Tarnel.ini"), folder] + archives}
        raise Failed("the install did not finish within %d s: %r" % (timeout, state))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_installed(run, folder, windows_folder):
    for sub in ("Data", "Config", "resource", os.path.join("resource", "Mountcache"), os.path.join("Data", "image"),
                os.path.join("Data", "image", "head"), os.path.join("Data", "image", "uncentered")):
        check(os.path.isdir(os.path.join(folder, sub)), "folder %s missing" % sub)
    check(read(os.path.join(folder, "libcurl.dll")) == LIBCURL, "libcurl.dll content")
    check(read(os.path.join(folder, "HPSocket4C.dll")) == HPSOCKET, "HPSocket4C.dll content")
    check(os.path.getsize(os.path.join(folder, "QXrivi.exe")) > 0, "the program was not downloaded")
    head = os.path.join(folder, "Data", "image", "head")
    check(read(os.path.join(head, "a.png")) == b"avatar a", "avatar a")
    check(read(os.path.join(head, "头像1.png")) == b"avatar one", "the avatar with a Chinese name")
    check(read(os.path.join(head, "sub", "b.png")) == b"avatar b" * 2000, "nested avatar")
    image = os.path.join(folder, "Data", "image")
    check(read(os.path.join(image, "resource", "skin.png")) == b"skin", "cosmetic pack's resource")
    check(read(os.path.join(image, "x.png")) == b"cosmetic x" * 5000, "cosmetic x")

    ini = configparser.ConfigParser(interpolation=None)
    with open(run.drive_c("Tarnel.ini"), encoding="gbk") as f:
        ini.read_file(f)
    check(ini.get("prompt", "prompt") == PROMPT, "prompt %r" % ini.get("prompt", "prompt"))
    check(ini.get("BASE", "path") == windows_folder, "path %r, expected %r" % (ini.get("BASE", "path"), windows_folder))

    links = run.desktop_links()
    check(links, "no shortcut on the desktop")
    info = subprocess.run(["lnkinfo", links[0]], capture_output=True, text=True, timeout=30).stdout
    check((windows_folder + "\\QXrivi.exe").lower() in info.lower().replace("\\\\", "\\"),
          "shortcut target not %s\\QXrivi.exe:\n%s" % (windows_folder, info))

    requests = [e["path"] for e in run.server.log()]
    wanted = ["/qfa/azq.txt", "/qfa/shuju/yxtx.zip", "/qfa/shuju/libcurl.dll", "/qfa/shuju/HPSocket4C.dll",
              "/qfa/shuju/mhtp.zip", "/qfa/exe/zcx/QX_z.exe"]
    firsts = [p for i, p in enumerate(requests) if p not in requests[:i]]
    check(firsts == wanted, "request order %r" % requests)


def windows_path(run, unix_folder):
    relative = os.path.relpath(unix_folder, run.drive_c())
    return "C:\\" + relative.replace("/", "\\")


def run_and_finish(run, folder, process, window):
    run.click(window, RUN_BUTTON)
    code = run.wait_exit(process, timeout=30)
    check(code == 0, "exit code %d after the run button" % code)
    marker = os.path.join(folder, "run_target_started.txt")
    deadline = time.time() + 20
    while not os.path.exists(marker) and time.time() < deadline:
        time.sleep(0.2)
    check(os.path.exists(marker), "the installed program was not started")


def case_quick_install(run):
    run.clean()
    folder = run.default_folder()
    # An earlier install left a resource folder: it is emptied before the cosmetic pack is unpacked.
    old = os.path.join(folder, "Data", "image", "resource")
    os.makedirs(old)
    with open(os.path.join(old, "old.png"), "wb") as f:
        f.write(b"old")
    process, window = run.start_on_first_page()
    run.click(window, QUICK_INSTALL_BUTTON)
    run.wait_finished(folder)
    check(not os.path.exists(os.path.join(old, "old.png")), "the old resource file was not removed")
    check_installed(run, folder, windows_path(run, folder))
    check(process.poll() is None, "the installer ended by itself")
    run_and_finish(run, folder, process, window)


def case_custom_install_default_folder(run):
    run.clean()
    folder = run.default_folder()
    process, window = run.start_on_first_page()
    run.click(window, CUSTOM_LINK)
    time.sleep(0.8)
    run.click(window, CUSTOM_INSTALL_BUTTON)
    run.wait_finished(folder)
    check(not os.path.exists(os.path.join(folder, "Data", "image", "resource", "old.png")), "unexpected old file")
    check_installed(run, folder, windows_path(run, folder))
    run_and_finish(run, folder, process, window)


def case_custom_install_chosen_drive_root(run):
    """The folder dialog answered with real keys: drive C:'s root gives C:\\Tarnel, one backslash."""
    run.clean()
    folder = run.drive_c("Tarnel")
    shutil.rmtree(folder, ignore_errors=True)
    process, window = run.start_on_first_page()
    run.click(window, CUSTOM_LINK)
    time.sleep(0.8)
    run.choose_drive_c_root(window)
    run.click(window, CUSTOM_INSTALL_BUTTON)
    try:
        run.wait_finished(folder)
        check_installed(run, folder, "C:\\Tarnel")
        run_and_finish(run, folder, process, window)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_installing_page_shown_while_the_server_waits(custom):
    """The page switch is on screen before the first download blocks: a
    screenshot taken while the server holds back its answer shows it."""
    def case(run):
        run.clean()
        folder = run.default_folder()
        process, window = run.start_on_first_page()
        run.server.set_route("/qfa/shuju/yxtx.zip", body=AVATARS, delay_ms=FIRST_DOWNLOAD_WAIT_MS)
        if custom:
            run.click(window, CUSTOM_LINK)
            time.sleep(0.8)
            run.click(window, CUSTOM_INSTALL_BUTTON)
        else:
            run.click(window, QUICK_INSTALL_BUTTON)
        request = run.wait_request("/qfa/shuju/yxtx.zip")
        emblem, above = run.window_colours(window, [SMALL_EMBLEM, ABOVE_THE_RING])
        waited = time.time() - request["time"]
        check(waited < FIRST_DOWNLOAD_WAIT_MS / 1000.0, "the screenshot came %.2f s after the request, too late" % waited)
        check(emblem != "#FFFFFF" and above == "#FFFFFF",
              "not the installing page while the server waits: %s at %r, %s at %r"
              % (emblem, SMALL_EMBLEM, above, ABOVE_THE_RING))
        run.wait_finished(folder)
        check_installed(run, folder, windows_path(run, folder))
    return case


CASES = {
    "quick_install": case_quick_install,
    "custom_install_default_folder": case_custom_install_default_folder,
    "custom_install_chosen_drive_root": case_custom_install_chosen_drive_root,
    "quick_install_page_shown_while_the_server_waits": case_installing_page_shown_while_the_server_waits(False),
    "custom_install_page_shown_while_the_server_waits": case_installing_page_shown_while_the_server_waits(True),
}


def main(cases=None, run_class=None, name="install-flow"):
    """Runs one case of the table in a run of run_class; files it saves start with name."""
    cases = cases or CASES
    run_class = run_class or InstallRun
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--build-dir")
    parser.add_argument("--host")
    parser.add_argument("--tool")
    parser.add_argument("--case")
    parser.add_argument("--probe")
    parser.add_argument("--startup-probe")
    args = parser.parse_args()
    if args.list:
        print(";".join(cases))
        return 0
    if not os.environ.get("DISPLAY"):
        print("needs DISPLAY (an X server such as the Xvfb that test.sh starts)")
        return 1
    work = tempfile.mkdtemp(prefix=name + "-")
    run = run_class(args, work)
    started = time.time()
    try:
        cases[args.case](run)
        print("%s: passed in %.1f s" % (args.case, time.time() - started))
        return 0
    except Failed as failure:
        print("%s: FAILED after %.1f s: %s" % (args.case, time.time() - started, failure))
        shot = os.path.join(args.build_dir, "%s-%s-failure.png" % (name, args.case))
        subprocess.run(["import", "-window", "root", shot], env=run.env, timeout=30)
        print("screen saved to %s" % shot)
        if run.server:
            for entry in run.server.log():
                print("  request %s %s" % (entry["path"], test_server.header(entry, "User-Agent") or ""))
        return 1
    finally:
        run.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
