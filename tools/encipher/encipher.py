#!/usr/bin/env python3
"""Build-time host encipherer: writes the C++ source that defines
ServerHostCiphertext (the host name, RC4-enciphered under the key) and
ServerHostKey, so that the plain host never stands in the program.

  encipher.py --key KEY --output FILE.cpp HOST
"""
import argparse
import sys


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def c_string(data):
    """A C string literal holding exactly these bytes, in hexadecimal escapes."""
    return '"' + "".join("\\x%02x" % b for b in data) + '"'


def source(host, key):
    cipher = rc4(key, host)
    lines = [
        "// Generated at build time from SERVER_HOST and SERVER_HOST_KEY; do not edit.",
        '#include "tools/encipher/server_host_cipher.h"',
        "",
        "#include <iterator>",
        "",
        "namespace {",
        "const uint8_t kCiphertext[] = {",
    ]
    for i in range(0, len(cipher), 12):
        lines.append("    " + " ".join("0x%02x," % b for b in cipher[i:i + 12]))
    lines.append("};")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("const ByteSet ServerHostCiphertext(std::begin(kCiphertext), std::end(kCiphertext));")
    # Adjacent literals, so a hexadecimal escape never runs into the next one.
    lines.append("const TextValue ServerHostKey = " + " ".join(c_string(bytes([b])) for b in key) + ";")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--key", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("host")
    args = parser.parse_args()
    key = args.key.encode("utf-8")
    host = args.host.encode("utf-8")
    if len(key) != 13:
        parser.error("the key must be 13 characters long")
    if not host:
        parser.error("the host must not be empty")
    with open(args.output, "w", encoding="ascii") as f:
        f.write(source(host, key))
    return 0


if __name__ == "__main__":
    sys.exit(main())
