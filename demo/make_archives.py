#!/usr/bin/env python3
"""Makes the demo server's two archives: the avatar pack (unpacked into
Data\\image\\head) and the cosmetic pack (unpacked into Data\\image), each a
few small PNG images drawn here.

  make_archives.py AVATAR_ZIP COSMETIC_ZIP
"""
import struct
import sys
import zipfile
import zlib


def png(width, height, pixel):
    """A PNG image (8-bit RGBA) whose pixels pixel(x, y) gives."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def disc(colour, size=48):
    centre, radius = (size - 1) / 2, size / 2 - 1

    def pixel(x, y):
        inside = (x - centre) ** 2 + (y - centre) ** 2 <= radius ** 2
        return colour + (255,) if inside else (0, 0, 0, 0)
    return png(size, size, pixel)


def stripes(first, second, size=64):
    return png(size, size, lambda x, y: (first if (x + y) // 8 % 2 else second) + (255,))


def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def main():
    avatar_zip, cosmetic_zip = sys.argv[1:3]
    write(avatar_zip, [
        ("默认头像.png", disc((57, 141, 255))),
        ("head_01.png", disc((242, 153, 74))),
        ("head_02.png", disc((111, 207, 151))),
        ("head_03.png", disc((187, 107, 217))),
    ])
    write(cosmetic_zip, [
        ("resource/背景.png", stripes((240, 244, 250), (226, 232, 242))),
        ("resource/按钮.png", stripes((57, 141, 255), (41, 121, 230), 32)),
        ("theme/边框.png", stripes((200, 200, 200), (180, 180, 180), 16)),
    ])
    return 0


if __name__ == "__main__":
    sys.exit(main())
