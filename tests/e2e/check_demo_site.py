#!/usr/bin/env python3
"""The demo site that demo/serve.sh serves is complete: the UTF-8 control text
with the installer's version, the notice and an update address on the server
host for every brand word, two readable archives, two DLLs and the demo tool
under every product code, all 32-bit Windows images.

  check_demo_site.py --host H SITE
"""
import argparse
import os
import struct
import sys
import zipfile

BRANDS = {"Tarnel": "tn", "Vorlen": "vr", "QX": "QX", "Caskel": "ck", "Ombrel": "ob", "JV": "JV"}


def is_i386_image(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ":
        return False
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return data[pe:pe + 4] == b"PE\0\0" and struct.unpack_from("<H", data, pe + 4)[0] == 0x14C


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("site")
    args = parser.parse_args()
    qfa = os.path.join(args.site, "qfa")
    failures = []

    with open(os.path.join(qfa, "azq.txt"), "rb") as f:
        text = f.read().decode("utf-8")
    for needed in ["安装器版本号=（V11）", "更新提示=（"]:
        if needed not in text:
            failures.append("the control text lacks %r" % needed)
    for brand, code in BRANDS.items():
        for edition in ("自销", "分销"):
            entry = "%s%s更新跳转=（http://%s:5001/" % (brand, edition, args.host)
            if entry not in text:
                failures.append("the control text lacks %r" % entry)
        for edition in ("z", "f"):
            exe = os.path.join(qfa, "exe", "zcx", "%s_%s.exe" % (code, edition))
            if not os.path.isfile(exe) or not is_i386_image(exe):
                failures.append("no demo tool at %s" % exe)

    for name in ("yxtx.zip", "mhtp.zip"):
        path = os.path.join(qfa, "shuju", name)
        try:
            with zipfile.ZipFile(path) as archive:
                if archive.testzip() is not None or not archive.namelist():
                    failures.append("%s is damaged or empty" % name)
        except (OSError, zipfile.BadZipFile) as error:
            failures.append("%s: %s" % (name, error))
    for name in ("libcurl.dll", "HPSocket4C.dll"):
        path = os.path.join(qfa, "shuju", name)
        if not os.path.isfile(path) or not is_i386_image(path):
            failures.append("no DLL at %s" % path)

    for failure in failures:
        print(failure)
    print("demo site: %s" % ("complete" if not failures else "INCOMPLETE"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
