#!/usr/bin/env python3
"""The installer's start-up and server check as whole processes under Wine and
Xvfb, against the test download server: judged by the exit code, the real
message box (read with msgbox_probe.exe, answered with a real Return key
through xdotool), the page the window ends on, what the shell was asked to
open and the server's request log.

  server_check_test.py --build-dir B --host H --probe msgbox_probe.exe
                       --startup-probe startup_probe.exe [--demo-site DIR] --case NAME
  server_check_test.py --list
"""
import argparse
import os
import json
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
import test_server  # noqa: E402

CONNECT_FAILED = "连接服务器失败，请稍后重试"
NOTICE = "发现新版本，请前往官网下载最新安装器"
CAPTION = "提示"
WINDOW_CLASS = "InstallerStartWindow"
BROWSER_KEY = r"HKCU\Software\Wine\WineBrowser"
MOZILLA = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"


def control(version=None, notice=NOTICE, update=None, extra=""):
    """A control text in UTF-8 with the entries that are given."""
    text = "[安装器控制文件]\r\n"
    if version is not None:
        text += "安装器版本号=（%s）\r\n" % version
    if notice is not None:
        text += "更新提示=（%s）\r\n" % notice
    for brand, address in (update or {}).items():
        text += "%s自销更新跳转=（%s）\r\n" % (brand, address)
    return (text + extra).encode("utf-8")


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


class Run:
    """One case: the server, the recording browser, the installer process."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.env = dict(os.environ)
        self.wine_run = os.path.join(args.build_dir, "wine-run.sh")
        self.browser_log = os.path.join(work, "browser.log")
        self.server = None
        self.processes = []

    # The pieces ------------------------------------------------------------
    def start_server(self, root=None):
        self.server = test_server.TestServer(self.args.host, root=root).start()
        return self.server

    def control_url(self, path="/qfa/update.html?p=qx"):
        return "http://%s:%d%s" % (self.args.host, test_server.PORT, path)

    def point_browser_at_recorder(self):
        script = os.path.join(self.work, "record-browser.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % self.browser_log)
        os.chmod(script, 0o755)
        self.set_browser('"%s"' % script)

    def set_browser(self, value):
        """Both of Wine's browser settings at once (one regedit run); "-" deletes them."""
        path = os.path.join(self.work, "browser.reg")
        with open(path, "w") as f:
            f.write("REGEDIT4\r\n\r\n[%s]\r\n" % BROWSER_KEY.replace("HKCU", "HKEY_CURRENT_USER"))
            for name in ("Browsers", "Mailers"):
                f.write('"%s"=%s\r\n' % (name, value))
        self.wine("regedit", "/S", path)

    def wine(self, *argv, timeout=60):
        """Runs a Windows program to its end; its output, read from a file.
        Not a pipe: a Wine service process that the program happens to start
        (the desktop, for one) inherits its output and would hold a pipe open."""
        with tempfile.TemporaryFile(dir=self.work) as out:
            subprocess.run([self.wine_run, *argv], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            return out.read().decode("utf-8", "replace")

    def start_installer(self, title=None):
        if title is None:
            argv = [self.wine_run, os.path.join(self.args.build_dir, "installer.exe")]
        else:
            argv = [self.wine_run, self.args.startup_probe, title.encode("utf-8").hex()]
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        # Other tests may show windows meanwhile: only this program's count.
        self.exe_name = os.path.basename(argv[1])
        self.processes.append(process)
        return process

    def read_box(self, timeout_ms=20000):
        result = self.wine(self.args.probe, "--timeout", str(timeout_ms), "--press", "none",
                           "--class-visible", WINDOW_CLASS, "--exe", self.exe_name, timeout=timeout_ms / 1000 + 30)
        line = result.strip().splitlines()
        return json.loads(line[-1]) if line else {"found": False}

    def press_return(self, caption, process=None):
        """A real key press on the box, through the X server; pressed again
        (a few times at most) while the box stays, in case the focus moved."""
        pid = str((process or self.processes[-1]).pid)  # Wine's windows carry the Unix process id

        def box_windows():
            return subprocess.run(["xdotool", "search", "--pid", pid, "--name", "^%s$" % caption], env=self.env,
                                  capture_output=True, text=True, timeout=10).stdout.split()
        found = box_windows()
        check(found, "no X window for the box %r" % caption)
        for _ in range(3):
            subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], env=self.env, timeout=10)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=self.env, timeout=10)
            for _ in range(20):
                time.sleep(0.1)
                if found[-1] not in box_windows():
                    return

    def wait_exit(self, process, timeout=20):
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("the process did not end within %d s" % timeout)

    def visible_window(self, process, timeout=20):
        """The X window of the process once it is shown, or None."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)], env=self.env,
                                   capture_output=True, text=True, timeout=10).stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        return None

    def pixel(self, window, x, y):
        """The colour at a point of the window, as "#RRGGBB". The window is
        raised first: windows of tests running alongside may lie over it."""
        subprocess.run(["xdotool", "windowraise", window], env=self.env, timeout=10)
        time.sleep(0.2)
        out = subprocess.run(["import", "-window", window, "-depth", "8", "-crop", "1x1+%d+%d" % (x, y), "txt:-"],
                             env=self.env, capture_output=True, text=True, timeout=30).stdout
        for word in out.split():
            if word.startswith("#") and len(word) >= 7:
                return word[:7].upper()
        return None

    def opened(self):
        try:
            with open(self.browser_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def control_requests(self):
        return [e for e in self.server.log() if e["path"] == "/qfa/azq.txt"] if self.server else []

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        if self.server:
            self.server.stop()


# What each kind of case expects ------------------------------------------------

def is_blue(colour):
    if not colour:
        return False
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return b > 200 and b > r + 80


def expect_waits(run):
    """Equal versions: no box, the window shown on the quick-install page."""
    process = run.processes[-1]
    window = run.visible_window(process)
    check(window, "the start window was not shown")
    box = run.read_box(timeout_ms=1500)
    check(not box["found"], "a box was shown: %r" % box)
    check(process.poll() is None, "the installer ended (code %s)" % process.poll())
    # Inside the quick-install button, and just below it, where the custom
    # page has its own button instead.
    time.sleep(0.5)
    inside, below = run.pixel(window, 220, 360), run.pixel(window, 220, 409)
    check(is_blue(inside) and below == "#FFFFFF", "not the quick-install page: %s, %s" % (inside, below))
    check(run.opened() == [], "something was opened: %r" % run.opened())


def expect_connect_failed(run):
    process = run.processes[-1]
    box = run.read_box()
    check(box["found"], "no message box")
    check(box["caption"] == CAPTION, "caption %r" % box["caption"])
    check(box["text"] == CONNECT_FAILED, "text %r" % box["text"])
    check(len(box["buttons"]) == 1, "buttons %r" % box["buttons"])
    check(not box["class_visible"], "the start window was visible behind the box")
    check(process.poll() is None, "ended before the box was answered")
    run.press_return(CAPTION)
    code = run.wait_exit(process)
    check(code == 0, "exit code %d" % code)
    check(run.opened() == [], "something was opened: %r" % run.opened())


def expect_update(run, notice=NOTICE, opened=None):
    """Different versions: the notice in front of the shown window, then the
    address is opened (when it is a web address) and the program ends."""
    process = run.processes[-1]
    box = run.read_box()
    check(box["found"], "no message box")
    check(box["caption"] == CAPTION, "caption %r" % box["caption"])
    check(box["text"] == notice, "text %r" % box["text"])
    check(len(box["buttons"]) == 1, "buttons %r" % box["buttons"])
    check(box["class_visible"], "the start window was not shown before the notice")
    check(run.opened() == [], "opened before the notice was closed: %r" % run.opened())
    run.press_return(CAPTION)
    code = run.wait_exit(process)
    check(code == 0, "exit code %d" % code)
    if opened is None:
        time.sleep(1.5)  # a browser started by mistake has had time to record
        check(run.opened() == [], "something was opened: %r" % run.opened())
    else:
        deadline = time.time() + 10
        while run.opened() == [] and time.time() < deadline:
            time.sleep(0.1)
        # Wine's shell hands the browser the address with its scheme in lower case.
        scheme, rest = opened.split(":", 1)
        check(run.opened() == [scheme.lower() + ":" + rest], "opened %r, expected %r" % (run.opened(), opened))


# The cases -------------------------------------------------------------------

def served(run, body, status=200):
    run.start_server().set_route("/qfa/azq.txt", body=body, status=status)


def case_waits(version_text):
    def case(run):
        served(run, version_text)
        run.start_installer()
        expect_waits(run)
        requests = run.control_requests()
        check(len(requests) == 1, "%d control requests" % len(requests))
        check(test_server.header(requests[0], "User-Agent") == MOZILLA, "user agent")
    return case


def case_update(version):
    def case(run):
        address = run.control_url()
        served(run, control(version, update={"QX": address, "Tarnel": run.control_url("/other")}))
        run.start_installer()
        expect_update(run, opened=address)
    return case


def case_fails(body=None, status=200, server=True):
    def case(run):
        if server:
            served(run, body, status)
        run.start_installer()
        expect_connect_failed(run)
    return case


def case_address(address, opened):
    def case(run):
        if callable(address):
            target = address(run)
        else:
            target = address
        served(run, control("V10", update={"QX": target}))
        run.start_installer()
        expect_update(run, opened=target if opened else None)
    return case


def marker_program(run):
    """A program path that, if the shell were asked to open it, would leave a file."""
    drive_c = os.path.join(run.args.build_dir, "wineprefix", "drive_c")
    with open(os.path.join(drive_c, "open-marker.cmd"), "w") as f:
        f.write("@echo opened > C:\\open-marker.txt\r\n")
    run.marker = os.path.join(drive_c, "open-marker.txt")
    if os.path.exists(run.marker):
        os.remove(run.marker)
    return "C:\\open-marker.cmd"


def case_program_path(run):
    target = marker_program(run)
    served(run, control("V10", update={"QX": target}))
    run.start_installer()
    expect_update(run, opened=None)
    check(not os.path.exists(run.marker), "the program path was opened")


def case_title(title, body_of, opened_of):
    """Another product title, through the probe with that title in its description."""
    def case(run):
        served(run, body_of(run))
        run.start_installer(title=title)
        expect_update(run, opened=opened_of(run))
    return case


def case_notice_missing(run):
    address = run.control_url()
    served(run, control("V12", notice=None, update={"QX": address}))
    run.start_installer()
    expect_update(run, notice="", opened=address)


def case_second_copy(run):
    served(run, control("V11"))
    first = run.start_installer()
    check(run.visible_window(first), "the first copy did not show its window")
    second = run.start_installer()
    box = run.read_box()
    check(box["found"], "no message box for the second copy")
    check(box["caption"] == "友情提醒:", "caption %r" % box["caption"])
    check(box["text"] == "请勿重复运行本程序，如程序未响应请尝试重启电脑！", "text %r" % box["text"])
    run.press_return("友情提醒:", second)
    code = run.wait_exit(second)
    check(code == 0, "second copy's exit code %d" % code)
    check(len(run.control_requests()) == 1, "the second copy contacted the server")
    check(first.poll() is None, "the first copy ended")


def case_demo_site(run):
    check(run.args.demo_site and os.path.isdir(run.args.demo_site), "no demo site")
    run.start_server(root=run.args.demo_site)
    run.start_installer()
    expect_waits(run)


CASES = {
    "waits_V11": case_waits(control("V11")),
    "waits_first_of_two_versions": case_waits(control("V11", extra="安装器版本号=（V10）\r\n")),
    "waits_demo_site": case_demo_site,
    "update_lower_case_v11": case_update("v11"),
    "update_blank_inside": case_update(" V11"),
    "update_older_V10": case_update("V10"),
    "update_newer_V12": case_update("V12"),
    "update_first_of_two_versions": case_update("V10）\r\n安装器版本号=（V11"),
    "update_notice_missing": case_notice_missing,
    "update_address_upper_case_scheme": case_address(lambda run: "HTTP://%s:5001/qfa/u.html" % run.args.host, True),
    "update_address_https": case_address("hTtPs://update.example.invalid/u.html", True),
    "update_address_ftp_not_opened": case_address("ftp://update.example.invalid/u", False),
    "update_address_mailto_not_opened": case_address("mailto:someone@example.invalid", False),
    "update_address_empty_not_opened": case_address("", False),
    "update_address_http_without_slashes_not_opened": case_address("http:update.example.invalid", False),
    "update_address_program_not_opened": case_program_path,
    "fails_version_empty": case_fails(control("")),
    "fails_version_missing": case_fails(control(None)),
    "fails_gbk_control_text": case_fails(control("V11").decode("utf-8").encode("gbk")),
    "fails_error_page_404": case_fails(control("V11"), status=404),
    "fails_error_page_500": case_fails(control("V11"), status=500),
    "fails_connection_refused": case_fails(server=False),
    "title_without_row_takes_first_update_entry": case_title(
        "qxrivi",
        lambda run: control("V10", update={"Vorlen": run.control_url("/vr"), "QX": run.control_url("/qx")}),
        lambda run: run.control_url("/vr")),
    "title_with_trailing_blank_matches_no_row": case_title(
        "QXrivi ",
        lambda run: control("V10", update={"Tarnel": run.control_url("/tn"), "QX": run.control_url("/qx")}),
        lambda run: run.control_url("/tn")),
    "title_other_row_takes_its_brand": case_title(
        "VUZVorlen助手",
        lambda run: control("V10", update={"QX": run.control_url("/qx"), "Vorlen": run.control_url("/vr")}),
        lambda run: run.control_url("/vr")),
    "longer_key_standing_first_is_taken": case_title(
        "QXrivi",
        lambda run: control("V10", update={"XQX": run.control_url("/xqx"), "QX": run.control_url("/qx")}),
        lambda run: run.control_url("/xqx")),
    "second_copy_ends_at_the_guard": case_second_copy,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--build-dir")
    parser.add_argument("--host")
    parser.add_argument("--probe")
    parser.add_argument("--startup-probe")
    parser.add_argument("--demo-site")
    parser.add_argument("--case")
    args = parser.parse_args()
    if args.list:
        print(";".join(CASES))
        return 0
    if not os.environ.get("DISPLAY"):
        print("needs DISPLAY (an X server such as the Xvfb that test.sh starts)")
        return 1
    work = tempfile.mkdtemp(prefix="server-check-")
    run = Run(args, work)
    try:
        run.point_browser_at_recorder()
        CASES[args.case](run)
        print("%s: passed" % args.case)
        return 0
    except Failed as failure:
        print("%s: FAILED: %s" % (args.case, failure))
        if run.server:
            for entry in run.server.log():
                print("  request %s %s" % (entry["path"], entry["headers"]))
        return 1
    finally:
        run.close()
        run.set_browser("-")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
