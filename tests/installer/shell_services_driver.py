#!/usr/bin/env python3
"""Drives shell_probe.exe under Wine: the shortcuts it writes are read with
lnkinfo; its folder dialog is answered with real keys through xdotool.

Usage: shell_services_driver.py WINE_RUN SHELL_PROBE OUTDIR   (needs DISPLAY)
"""
import json
import os
import selectors
import shutil
import struct
import subprocess
import sys
import time

WINE_RUN, PROBE, OUTDIR = sys.argv[1:4]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def unix_path(windows_path):
    if windows_path[:2].upper() == "Z:":
        return windows_path[2:].replace("\\", "/")
    out = subprocess.run([WINE_RUN, "winepath", "-u", windows_path], capture_output=True, text=True, timeout=60)
    return out.stdout.strip()


def lnkinfo(path):
    out = subprocess.run(["lnkinfo", "-c", "windows-936", path], capture_output=True, text=True, timeout=30)
    fields = {}
    for line in out.stdout.splitlines():
        if ":" in line and line.startswith("\t") and not line.startswith("\t\t"):
            key, value = line.strip().split(":", 1)
            fields.setdefault(key.strip(), value.strip())
    return out.returncode, fields, out.stdout


def show_command(path):
    # The header's ShowCommand field; lnkinfo 20181227 prints the file size in its place.
    with open(path, "rb") as f:
        header = f.read(0x4C)
    return struct.unpack_from("<I", header, 0x3C)[0]


def shortcuts():
    folder = os.path.join(OUTDIR, "links")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    out = subprocess.run([WINE_RUN, PROBE, "shortcut", "Z:" + folder.replace("/", "\\")],
                         capture_output=True, timeout=120)
    rows = {}
    for line in out.stdout.decode("utf-8").splitlines():
        row = json.loads(line)
        rows[row["case"]] = row
    expected = ["plain", "chinese", "desktop", "has-extension", "dot-without-lnk", "all-fields", "missing-target",
                "missing-folder"]
    check(sorted(rows) == sorted(expected), f"shortcut cases reported: {sorted(rows)}")

    for name, row in rows.items():
        should_work = name != "missing-folder"
        check(row["ok"] == should_work, f"{name}: CreateShortcut gave {row['ok']}")
        path = unix_path(row["file"])
        check(os.path.isfile(path) == should_work, f"{name}: file {path} exists={os.path.isfile(path)}")
        if not should_work or not os.path.isfile(path):
            continue
        code, fields, text = lnkinfo(path)
        check(code == 0, f"{name}: lnkinfo failed on {path}")
        check(fields.get("Local path") == row["target"], f"{name}: local path {fields.get('Local path')!r}")
        check(show_command(path) == 5, f"{name}: show command {show_command(path)}")
        for flag, field, key in (("Contains a description string", "Description", "description"),
                                 ("Contains a command line arguments string", "Command line arguments", "arguments"),
                                 ("Contains a working directory string", "Working directory", "working")):
            if row[key]:
                check(fields.get(field) == row[key], f"{name}: {field} {fields.get(field)!r}")
            else:
                check(flag not in text, f"{name}: unexpected {field}")

    # ".lnk" only when the link path holds no '.'.
    check(not os.path.exists(os.path.join(folder, "named.lnk.lnk")), "named.lnk got a second extension")
    check(not os.path.exists(os.path.join(folder, "v1.2.lnk")), "v1.2 got an extension")


class Probe:
    def __init__(self):
        self.proc = subprocess.Popen([WINE_RUN, PROBE, "browse"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.proc.stdout, selectors.EVENT_READ)
        self.buffer = b""

    def line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not self.selector.select(left):
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def end(self):
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout.strip()


# Keys from the tree's first item (the desktop): the last top-level item is the
# computer, its first item drive C:. (Typing "(" to find the drive loses the
# next key in Wine's tree view.)
TO_DRIVE_C = [["key", "End"], ["key", "Right"], ["key", "Down"]]
ANSWERS = {
    "folder": (TO_DRIVE_C + [["key", "Right"], ["type", "browse-probe"], ["key", "Right"], ["key", "Down"],
                             ["key", "Return"]], "C:\\browse-probe\\游戏俓"),
    "drive root": (TO_DRIVE_C + [["key", "Return"]], "C:\\"),
    "cancel": ([["key", "Escape"]], ""),
}


def browse(case, keys, expected):
    probe = Probe()
    opened = probe.line(40)
    check(opened is not None and opened.get("found"), f"{case}: the dialog did not show")
    if not opened or not opened.get("found"):
        probe.proc.kill()
        probe.end()
        return
    check("请选择欲安装的目录" in opened["texts"], f"{case}: title not shown: {opened['texts']}")
    check(opened["edit_rect"][2] > opened["edit_rect"][0], f"{case}: no edit line")
    check(opened["owner_is_active"], f"{case}: dialog not owned by the active window")
    for window in ("active", "disabled", "hidden"):
        check(not opened[f"{window}_enabled"], f"{case}: {window} window enabled while the dialog is open")

    dialog = xdotool("search", "--name", "^" + opened["caption"] + "$").splitlines()
    check(bool(dialog), f"{case}: no X window named {opened['caption']}")
    if dialog:
        xdotool("windowfocus", "--sync", dialog[-1])
        time.sleep(0.3)
        for kind, value in keys:
            if kind == "key":
                xdotool("key", value)
            else:
                xdotool("type", "--delay", "40", value)
            time.sleep(0.4)

    done = probe.line(30)
    if not done or done.get("result") != expected:
        shot = os.path.join(OUTDIR, case.replace(" ", "-") + ".png")
        subprocess.run(["import", "-window", "root", shot], capture_output=True, timeout=30)
        print(f"{case}: screen at the end in {shot}")
    code = probe.end()
    check(done is not None and code == 0, f"{case}: the probe did not finish (exit {code})")
    if not done:
        return
    print(f"{case}: {done}")
    check(done["active_before"] and done["foreground_before"], f"{case}: probe set-up did not activate its window")
    check(done["result"] == expected, f"{case}: result {done['result']!r}, expected {expected!r}")
    check(done["active_enabled"] and done["hidden_enabled"], f"{case}: enabled windows not enabled again")
    check(not done["disabled_enabled"], f"{case}: the disabled window was enabled")
    check(done["active_again"] and done["foreground_again"], f"{case}: earlier active/foreground window not restored")


def main():
    if not os.environ.get("DISPLAY"):
        print("needs DISPLAY (an Xvfb)")
        return 1
    os.makedirs(OUTDIR, exist_ok=True)
    shortcuts()
    for case, (keys, expected) in ANSWERS.items():
        browse(case, keys, expected)
    print("failures:", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
