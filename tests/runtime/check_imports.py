#!/usr/bin/env python3
"""The executable is statically linked: it imports only Windows' own DLLs."""
import subprocess
import sys

WINDOWS_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll", "gdiplus.dll", "imm32.dll",
    "kernel32.dll", "msimg32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "uxtheme.dll", "version.dll", "wininet.dll", "winmm.dll", "ws2_32.dll",
}

out = subprocess.run(["i686-w64-mingw32-objdump", "-p", sys.argv[1]], check=True, capture_output=True, text=True).stdout
dlls = {line.split(":", 1)[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line}
foreign = sorted(dlls - WINDOWS_DLLS)
print("imports:", ", ".join(sorted(dlls)))
if foreign:
    print("not Windows' own:", ", ".join(foreign))
    sys.exit(1)
if "file format pei-i386" not in out:
    print("not a 32-bit x86 PE image")
    sys.exit(1)
