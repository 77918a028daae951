#!/usr/bin/env python3
"""Writes the zip archives that the zip unit's tests extract.

Usage: make_zip_fixtures.py OUTDIR
"""
import os
import random
import sys
import zipfile


class GbkZipInfo(zipfile.ZipInfo):
    """An entry whose name is stored in code page 936, without the UTF-8 flag."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits & ~0x800


def write(path, entries, info_class=zipfile.ZipInfo):
    """entries: (name, bytes or None for a folder, compression)."""
    with zipfile.ZipFile(path, "w") as zf:
        for name, data, compression in entries:
            info = info_class(name, date_time=(2024, 5, 1, 12, 0, 0))
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                zf.writestr(info, b"")
            else:
                info.external_attr = 0o644 << 16
                zf.writestr(info, data, compress_type=compression)


def damage(path, name, offset_in_data, length):
    """Overwrites bytes inside the stored data of one entry."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(name)
    with open(path, "r+b") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_length = int.from_bytes(header[26:28], "little")
        extra_length = int.from_bytes(header[28:30], "little")
        data_start = info.header_offset + 30 + name_length + extra_length
        assert offset_in_data + length <= info.compress_size
        f.seek(data_start + offset_in_data)
        original = f.read(length)
        f.seek(data_start + offset_in_data)
        f.write(bytes(b ^ 0xFF for b in original))


def break_header(path, name):
    """Overwrites the signature of the entry's local header."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(name)
    with open(path, "r+b") as f:
        f.seek(info.header_offset)
        f.write(b"XXXX")


def announce_size(path, name, size):
    """Writes another uncompressed size into the entry's local and central headers."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(name)
    with open(path, "r+b") as f:
        whole = f.read()
        central = whole.index(b"PK\x01\x02")
        while int.from_bytes(whole[central + 42:central + 46], "little") != info.header_offset:
            central = whole.index(b"PK\x01\x02", central + 46)
        for at in (info.header_offset + 22, central + 24):
            f.seek(at)
            f.write(size.to_bytes(4, "little"))


# (slug, name, how the name is stored) of entries that would land outside.
CLIMBING = [
    ("dotdot-slash", "../evil.txt", zipfile.ZipInfo),
    ("dotdot-backslash", "..\\evil.txt", zipfile.ZipInfo),
    ("inner-dotdot-slash", "sub/../../evil.txt", zipfile.ZipInfo),
    ("inner-dotdot-backslash", "sub\\..\\..\\evil.txt", zipfile.ZipInfo),
    ("dotdot-folder", "../evil/", zipfile.ZipInfo),
    ("dotdot-gbk", "../头像/evil.txt", GbkZipInfo),
    ("dotdot-utf8", "..\\美化\\evil.txt", zipfile.ZipInfo),
    ("drive-slash", "C:/evil.txt", zipfile.ZipInfo),
    ("drive-backslash", "C:\\evil.txt", zipfile.ZipInfo),
    ("drive-relative", "C:evil.txt", zipfile.ZipInfo),
    ("root-slash", "/evil.txt", zipfile.ZipInfo),
    ("root-backslash", "\\evil.txt", zipfile.ZipInfo),
    ("unc", "//server/share/evil.txt", zipfile.ZipInfo),
    ("stream", "before.txt:evil", zipfile.ZipInfo),
    ("dots-and-space", ".. /evil.txt", zipfile.ZipInfo),
    ("three-dots", ".../evil.txt", zipfile.ZipInfo),
    ("device", "sub/CON", zipfile.ZipInfo),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240501)
    D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    big = bytes(rng.getrandbits(8) for _ in range(300 * 1024))
    text = b"".join(b"line %06d of a long text\r\n" % i for i in range(8000))

    write(os.path.join(out, "头像.zip"), [
        ("头像/", None, S),
        ("头像/默认.png", b"gbk-avatar", D),
        ("小图标.png", b"small icon", S),
        ("readme.txt", b"plain ascii name", D),
    ], GbkZipInfo)

    write(os.path.join(out, "美化.zip"), [
        ("皮肤/按钮.png", b"utf8-button", D),
        ("背景.png", b"background", D),
        ("a/b/c/深.txt", b"deep", S),
    ])

    write(os.path.join(out, "nested.zip"), [
        ("top.txt", b"top", D),
        ("dir1/", None, S),
        ("dir1/file1.txt", b"one", D),
        ("dir1/dir2/file2.bin", big, D),
        ("implicit/deeper/file3.txt", text, D),
        ("emptydir/", None, S),
        ("stored.txt", b"stored as is", S),
    ])

    # One archive per name that would land outside the destination, between
    # two good entries: the unpacking fails and writes none of the three.
    for slug, name, info_class in CLIMBING:
        write(os.path.join(out, "climb-%s.zip" % slug),
              [("before.txt", b"before", D), (name, None if name.endswith("/") else b"evil", D),
               ("after.txt", b"after", D)], info_class)

    # Dots that stay inside are no reason to refuse.
    write(os.path.join(out, "dots-inside.zip"), [
        ("inner/../kept.txt", b"kept", D),
        ("./dot.txt", b"dot", D),
        ("a/./b/../c.txt", b"c", D),
    ])

    path = os.path.join(out, "damaged.zip")
    write(path, [("first.txt", b"first", D), ("second.txt", text, D), ("third.txt", b"third", D)])
    damage(path, "second.txt", 200, 64)

    path = os.path.join(out, "crc.zip")
    write(path, [("good.txt", b"good", S), ("bad.txt", b"0123456789" * 100, S), ("after.txt", b"after", S)])
    damage(path, "bad.txt", 500, 1)

    # The directory announces more bytes than the data holds: the CRC of what
    # is there matches, so only the count shows the fault.
    path = os.path.join(out, "short.zip")
    write(path, [("good.txt", b"good", S), ("bad.txt", b"0123456789" * 100, S), ("after.txt", b"after", S)])
    announce_size(path, "bad.txt", 1500)

    path = os.path.join(out, "header.zip")
    write(path, [("first.txt", b"first", D), ("second.txt", b"second", D), ("third.txt", b"third", D)])
    break_header(path, "second.txt")

    with open(os.path.join(out, "nested.zip"), "rb") as f:
        whole = f.read()
    with open(os.path.join(out, "truncated.zip"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    with open(os.path.join(out, "garbage.zip"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(4096)))

    with zipfile.ZipFile(os.path.join(out, "empty.zip"), "w"):
        pass

    write(os.path.join(out, "overwrite.zip"), [("same.txt", b"new", D)])


if __name__ == "__main__":
    main()
