#!/usr/bin/env python3
"""Drives the start window on an X display of its own (other tests move the
pointer and take the keyboard focus on the shared one): real clicks, pointer
moves and keys with xdotool, unit properties through the probe's command
file, and screenshots of the four pages (saved next to the probe for looking
at).

Wine does not blend per-pixel alpha on X11, so only opaque parts are compared
here: the card, the button faces, the header, the ring, the texts."""

import argparse
import os
import subprocess
import sys
import time

WINDOW_LEFT, WINDOW_TOP, WIDTH, HEIGHT = 50, 50, 440, 540

# Unit boxes in window coordinates (left, top, width, height).
UNITS = {
    "图片按钮_退出": (370, 44, 26, 26),
    "图片框EX3": (160, 123, 120, 120),
    "标签_软件名": (32, 252, 376, 34),
    "按钮_快速安装": (110, 354, 220, 50),
    "标签_自定义安装": (110, 418, 220, 29),
    "编辑框_自定义目录": (105, 309, 230, 34),
    "图片按钮_目录选择": (348, 313, 26, 26),
    "按钮_自定义安装": (105, 373, 230, 40),
    "标签_返回快速安装": (105, 437, 230, 30),
    "进度条EX1": (145, 180, 150, 150),
    "标签_进度": (169, 227, 102, 58),
    "按钮_运行": (123, 355, 194, 40),
}

FAILURES = []


def check(condition, what):
    print(("PASS " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def centre(unit):
    left, top, width, height = UNITS[unit]
    return left + width // 2, top + height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def move(x, y):
    xdotool("mousemove", WINDOW_LEFT + x, WINDOW_TOP + y)
    time.sleep(0.15)


def click(x, y):
    move(x, y)
    xdotool("click", "1")
    time.sleep(0.15)


class Screenshot:
    def __init__(self, path):
        subprocess.run(["import", "-window", "root", "-crop", f"{WIDTH}x{HEIGHT}+{WINDOW_LEFT}+{WINDOW_TOP}",
                        "+repage", path], check=True)
        self.rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                  stdout=subprocess.PIPE).stdout

    def pixel(self, x, y):
        i = (y * WIDTH + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, box):
        left, top, width, height = box
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def darkest(self, box):
        return min(min(p) for p in self.crop(box))


def near(pixel, expected, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, expected))


class Probe:
    def __init__(self, wine_run, probe):
        folder = os.path.dirname(probe)
        self.folder = folder
        self.log_path = os.path.join(folder, "ui-probe.log")
        self.commands_path = os.path.join(folder, "ui-probe-commands.txt")
        for path in (self.log_path, self.commands_path):
            if os.path.exists(path):
                os.remove(path)
        self.commands = []
        self.write_commands()
        self.process = subprocess.Popen([wine_run, probe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def lines(self):
        try:
            with open(self.log_path, encoding="utf-8") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, wanted, timeout=20.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if wanted in self.lines():
                return True
            if self.process.poll() is not None:
                return wanted in self.lines()
            time.sleep(0.05)
        return False

    def write_commands(self):
        temporary = self.commands_path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write("".join(line + "\n" for line in self.commands))
        os.replace(temporary, self.commands_path)

    def command(self, text, timeout=10.0):
        number = len(self.commands) + 1
        self.commands.append(f"{number} {text}")
        self.write_commands()
        prefix = f"result {number} "
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in self.lines():
                if line.startswith(prefix):
                    return line[len(prefix):]
            time.sleep(0.05)
        return None

    def events(self):
        return [line[len("event "):] for line in self.lines() if line.startswith("event ")]

    def new_events_after(self, action, settle=0.6):
        before = len(self.events())
        action()
        time.sleep(settle)
        self.command("get 选择夹EX1 CurrentPage")  # every message queued before this one is handled
        return self.events()[before:]


def run(args):
    xdotool("mousemove", 900, 700)
    probe = Probe(args.wine_run, args.probe)
    if not check(probe.wait_for("shown"), "the window is loaded and shown"):
        probe.process.kill()
        return
    time.sleep(1.0)
    shots = probe.folder

    # The first window: QuickInstallPage with the title copied to the other pages.
    check(probe.events()[:1] == ["OnStartWindowCreated 0"], "Created is raised before anything else")
    check(probe.command("get 选择夹EX1 CurrentPage") == "0", "the first page is QuickInstallPage")
    titles = [probe.command(f"get {label} Text") for label in ("标签_软件名", "标签_软件名1", "标签_软件名2", "标签_软件名3")]
    check(titles == ["QXrivi"] * 4, f"the four title labels show the product title: {titles}")
    page0 = Screenshot(os.path.join(shots, "screen-page0.png"))
    check(page0.pixel(220, 40) == (255, 255, 255), "the card is white")
    check(page0.pixel(118, 379) == (0x39, 0x8D, 0xFF), "the quick-install button's face is 0xFF398DFF")
    check(page0.darkest(UNITS["标签_软件名"]) <= 0x7C, "the product title is drawn in grey")

    # Clicks: units that take them raise Clicked, the others let them through.
    events = probe.new_events_after(lambda: click(*centre("按钮_快速安装")))
    check(events == ["QuickInstall 0"], f"a click on the quick-install button raises Clicked: {events}")
    events = probe.new_events_after(lambda: click(*centre("标签_软件名")))
    check(events == [], f"a click on the product title passes through: {events}")
    events = probe.new_events_after(lambda: click(*centre("图片框EX3")))
    check(events == [], f"a click on the emblem passes through: {events}")

    # Hover: onto the custom-install link and off it again.
    move(220, 470)
    events = probe.new_events_after(lambda: move(*centre("标签_自定义安装")))
    check(events == ["OnCustomLabelHover 1"], f"moving onto the link raises HoverChanged 1: {events}")
    hovered = Screenshot(os.path.join(shots, "screen-link-hovered.png"))
    check(hovered.darkest(UNITS["标签_自定义安装"]) < 0x30, "the hovered link is drawn black")
    events = probe.new_events_after(lambda: move(220, 470))
    check(events == ["OnCustomLabelHover 0"], f"moving off the link raises HoverChanged 0: {events}")
    left = Screenshot(os.path.join(shots, "screen-link-left.png"))
    check(left.darkest(UNITS["标签_自定义安装"]) >= 0x70, "the link is grey again")
    events = probe.new_events_after(lambda: click(*centre("标签_自定义安装")))
    check(events == ["OnCustomLabelHover 1", "OnCustomLabelClick 0", "OnCustomLabelHover 0"],
          f"a click on the link raises Clicked, and its page leaving lets go of the hover: {events}")
    check(probe.command("get 选择夹EX1 CurrentPage") == "1", "the link's handler switched to CustomInstallPage")

    # The close button while disabled, then enabled again.
    probe.new_events_after(lambda: move(220, 40))
    probe.command("set 图片按钮_退出 Disabled 1")
    events = probe.new_events_after(lambda: click(*centre("图片按钮_退出")))
    check(events == [], f"a click on the disabled close button raises nothing: {events}")
    probe.command("set 图片按钮_退出 Disabled 0")
    events = probe.new_events_after(lambda: click(*centre("图片按钮_退出")))
    check(events == ["OnExitClick 0"], f"after re-enabling, the close button raises Clicked: {events}")
    move(220, 40)

    # CustomInstallPage: the header, the field and its typing, the links.
    probe.command("set 选择夹EX1 CurrentPage 1")
    time.sleep(0.3)
    page1 = Screenshot(os.path.join(shots, "screen-page1.png"))
    check(near(page1.pixel(40, 60), (0x41, 0x92, 0xFF)), f"the header is blue at opacity 245: {page1.pixel(40, 60)}")
    check((255, 255, 255) in page1.crop((32, 183, 376, 37)), "the title on the header is white")
    field = UNITS["编辑框_自定义目录"]
    check(near(page1.pixel(field[0] + 200, field[1] + 5), (0xEB, 0xF3, 0xFF), 1), "the field's ground is light blue")
    click(*centre("编辑框_自定义目录"))
    before = Screenshot(os.path.join(shots, "screen-field-empty.png")).crop(field)
    click(*centre("编辑框_自定义目录"))
    xdotool("type", "--delay", "60", "abc")
    time.sleep(0.4)
    check(probe.command("get 编辑框_自定义目录 Text") == "abc", "typed text is kept")
    after = Screenshot(os.path.join(shots, "screen-field-typed.png")).crop(field)
    check(before != after, "typing changes what the field shows")
    # Clicking the field's middle puts the caret after its short text, where
    # each sequence expects it.
    for keys, expected in ((["ctrl+a", "ctrl+c", "End", "ctrl+v"], "abcabc"), (["BackSpace"], "abcab"),
                           (["Home", "shift+End", "ctrl+x"], ""), (["ctrl+v", "Left", "Left", "Delete"], "abcb")):
        click(*centre("编辑框_自定义目录"))
        for key in keys:
            xdotool("key", key)
            time.sleep(0.08)
        time.sleep(0.3)
        value = probe.command("get 编辑框_自定义目录 Text")
        check(value == expected, f"keys {' '.join(keys)} give {expected!r}: {value!r}")
    for unit, handler in (("按钮_自定义安装", "CustomInstall"), ("图片按钮_目录选择", "OnChooseFolderClick")):
        events = probe.new_events_after(lambda: click(*centre(unit)))
        check(events == [handler + " 0"], f"a click on {unit} raises Clicked: {events}")
    events = probe.new_events_after(lambda: click(*centre("标签_返回快速安装")))
    check(events == ["OnBackLabelHover 1", "OnBackToQuickClick 0", "OnBackLabelHover 0"],
          f"the back link raises Clicked and lets go of the hover when its page goes: {events}")
    move(220, 40)

    # InstallingPage: the ring, its label and the status line; the close button stays.
    probe.command("set 选择夹EX1 CurrentPage 2")
    shown = {unit: probe.command(f"shown {unit}") for unit in
             ("进度条EX1", "标签_进度", "标签_提示文本", "图片按钮_退出", "按钮_快速安装", "编辑框_自定义目录", "按钮_运行")}
    check(shown == {"进度条EX1": "1", "标签_进度": "1", "标签_提示文本": "1", "图片按钮_退出": "1",
                    "按钮_快速安装": "0", "编辑框_自定义目录": "0", "按钮_运行": "0"},
          f"CurrentPage 2 shows the ring, its label, the status line and the close button: {shown}")
    values = []
    for written in (-1, 301, 150):
        probe.command(f"set 进度条EX1 Position {written}")
        values.append(probe.command("get 进度条EX1 Position"))
    check(values == ["0", "300", "150"], f"Position -1, 301, 150 read back 0, 300, 150: {values}")
    probe.command("set 标签_进度 Text 50%")
    time.sleep(0.3)
    page2 = Screenshot(os.path.join(shots, "screen-page2.png"))
    cx, cy = centre("进度条EX1")
    right, left_side = page2.pixel(cx + 70, cy), page2.pixel(cx - 70, cy)
    check(right[2] > right[0] + 100, f"at 150 of 300 the ring's right half is filled: {right}")
    check(left_side == (255, 255, 255), f"and its left half is not: {left_side}")
    check(page2.darkest(UNITS["标签_进度"]) <= 0x7C, "the percentage is drawn")
    events = probe.new_events_after(lambda: click(*centre("图片按钮_退出")))
    check(events == ["OnExitClick 0"], f"the close button takes clicks on InstallingPage: {events}")
    move(220, 40)

    # FinishedPage.
    probe.command("set 选择夹EX1 CurrentPage 3")
    time.sleep(0.3)
    page3 = Screenshot(os.path.join(shots, "screen-page3.png"))
    check(page3.pixel(131, 375) == (0x39, 0x8D, 0xFF), "the run button's face is 0xFF398DFF")
    check(page3.darkest((157, 171, 120, 120)) < 0x80, "the tick is drawn")
    events = probe.new_events_after(lambda: click(*centre("按钮_运行")))
    check(events == ["OnRunClick 0"], f"a click on the run button raises Clicked: {events}")

    probe.command("quit")
    try:
        code = probe.process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        probe.process.kill()
        code = None
    check(code == 0 and probe.wait_for("ended 0", 1), f"closing the window ends the message loop: {code}")


class PrivateDisplay:
    """An Xvfb of this test's own, ended by its PID."""

    def __enter__(self):
        number = next(n for n in range(150 + os.getpid() % 50, 400) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.process = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
            time.sleep(0.05)
        os.environ["DISPLAY"] = f":{number}"
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    with PrivateDisplay():
        run(args)
    print(f"{len(FAILURES)} failed" if FAILURES else "all passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
