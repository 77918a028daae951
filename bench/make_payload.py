#!/usr/bin/env python3
"""Writes a realistic install payload for the benchmarks: the avatar pack
(entries named in code page 936, without the UTF-8 flag) and the cosmetic pack
(entries named in UTF-8), each of nested folders and files of mixed sizes,
mostly incompressible like the images they stand for; a 5 MB executable and
two DLLs of about 0.9 MB together. Deterministic for a given seed.

  make_payload.py OUTDIR [--files N] [--megabytes M]

N files and M megabytes (of archive) are the total of both packs (2,000 and 20
by default).
Run as a program it prints the manifest (see payload()) as JSON.
"""
import argparse
import json
import math
import os
import random
import sys
import zipfile

AVATAR_PACK = "yxtx.zip"
COSMETIC_PACK = "mhtp.zip"
EXECUTABLE = "QX_z.exe"
LIBRARIES = {"libcurl.dll": 600 * 1024, "HPSocket4C.dll": 300 * 1024}
EXECUTABLE_SIZE = 5 * 1024 * 1024

WORDS = ["头像", "角色", "背景", "按钮", "图标", "皮肤", "边框", "特效", "装备", "坐骑", "地图", "界面"]


class GbkZipInfo(zipfile.ZipInfo):
    """An entry whose name is stored in code page 936, without the UTF-8 flag."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800


def sizes(rng, count, total):
    """count sizes, log-uniform between 200 bytes and 400 KiB, scaled to about total."""
    raw = [math.exp(rng.uniform(math.log(200), math.log(400 * 1024))) for _ in range(count)]
    scale = total / sum(raw)
    return [max(16, int(s * scale)) for s in raw]


def content(rng, size):
    """Nine in ten files incompressible (images), the rest text-like."""
    if rng.random() < 0.9:
        return rng.randbytes(size)
    line = ("%s %d\r\n" % (rng.choice(WORDS), rng.randrange(10 ** 6))).encode("utf-8")
    return (line * (size // len(line) + 1))[:size]


def folders(rng, top, count):
    """count nested folder paths below top, one to three levels deeper."""
    paths = []
    for i in range(count):
        depth = rng.randint(1, 3)
        parts = [top] + ["%s%02d" % (rng.choice(WORDS), rng.randrange(40)) for _ in range(depth)]
        paths.append("/".join(p for p in parts if p))
    return paths


def write_pack(path, rng, top, count, total, info_class):
    """Entries below top (empty: the archive's root); returns the entry names in order."""
    tree = folders(rng, top, max(4, count // 25))
    names = []
    written_folders = set()
    with zipfile.ZipFile(path, "w") as zf:
        for i, size in enumerate(sizes(rng, count - 1, total)):
            folder = rng.choice(tree)
            # Some folders have their own entry, as zip tools write them; the others are implied.
            if folder not in written_folders and i % 3 == 0:
                info = info_class(folder + "/", date_time=(2024, 5, 1, 12, 0, 0))
                info.external_attr = (0o40755 << 16) | 0x10
                zf.writestr(info, b"")
                names.append(folder + "/")
            written_folders.add(folder)
            name = "%s/%s_%04d.png" % (folder, rng.choice(WORDS), i)
            info = info_class(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.external_attr = 0o644 << 16
            zf.writestr(info, content(rng, size), compress_type=zipfile.ZIP_DEFLATED)
            names.append(name)
        # A small last entry, at the top: the benchmark sees the unpacking end when it appears.
        last = "最后_%s.txt" % os.path.splitext(os.path.basename(path))[0]
        zf.writestr(info_class(last, date_time=(2024, 5, 1, 12, 0, 0)), b"last entry", zipfile.ZIP_DEFLATED)
        names.append(last)
    return names


def program(rng, size):
    """Bytes that begin as a Windows program does."""
    return b"MZ" + rng.randbytes(size - 2)


def payload(out, files=2000, megabytes=20, seed=20240501):
    """Writes the payload into out; returns the manifest: each file's name and
    size, and for each pack its entry count and its first and last entry."""
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    # Per pack, before compression: the text-like tenth shrinks to almost nothing.
    total = int(megabytes * 1024 * 1024 / 2 / 0.92)
    manifest = {"files": {}, "packs": {}}
    # The cosmetic pack holds the resource folder that an install empties before unpacking it.
    for name, top, info_class in ((AVATAR_PACK, "", GbkZipInfo), (COSMETIC_PACK, "resource", zipfile.ZipInfo)):
        entries = write_pack(os.path.join(out, name), rng, top, files // 2, total, info_class)
        first = next(e for e in entries if not e.endswith("/"))
        manifest["packs"][name] = {"entries": len(entries), "first": first, "last": entries[-1]}
    for name, size in list(LIBRARIES.items()) + [(EXECUTABLE, EXECUTABLE_SIZE)]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(program(rng, size))
    for name in os.listdir(out):
        manifest["files"][name] = os.path.getsize(os.path.join(out, name))
    return manifest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--megabytes", type=int, default=20)
    args = parser.parse_args()
    print(json.dumps(payload(args.out, args.files, args.megabytes), ensure_ascii=False, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
