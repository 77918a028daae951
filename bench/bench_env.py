"""What the Python benchmarks share: an X display and the build's Wine
prefix, a clock for native commands, and the median."""
import os
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Environment:
    """The build's Wine prefix with its wineserver, and an X display: the
    caller's DISPLAY, or a private Xvfb ended by close()."""

    def __init__(self, build_dir, need_display=True):
        self.build_dir = os.path.abspath(build_dir)
        self.wine_run = os.path.join(self.build_dir, "wine-run.sh")
        self.env = dict(os.environ)
        self.xvfb = None
        if need_display and not self.env.get("DISPLAY"):
            number = subprocess.run([os.path.join(ROOT, "scripts", "free-display.sh"), "140"], capture_output=True,
                                    text=True, check=True).stdout.strip()
            self.xvfb = subprocess.Popen(["Xvfb", ":" + number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            self.env["DISPLAY"] = ":" + number
            for _ in range(50):
                if os.path.exists("/tmp/.X11-unix/X" + number):
                    break
                time.sleep(0.1)
        subprocess.run([os.path.join(ROOT, "scripts", "wine-prefix.sh"), self.build_dir], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    def drive_c(self, *parts):
        return os.path.join(self.build_dir, "wineprefix", "drive_c", *parts)

    def wine(self, *argv, timeout=300):
        """Runs a Windows program to its end; its output. Read from a file, not
        a pipe: a Wine service process it starts would hold a pipe open."""
        out_path = os.path.join(self.build_dir, "bench-wine-output.txt")
        with open(out_path, "w+b") as out:
            subprocess.run([self.wine_run, *argv], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            return out.read().decode("utf-8", "replace")

    def close(self):
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()


def timed(argv, **kwargs):
    """Seconds that a native command takes to its end."""
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]
