#!/usr/bin/env python3
"""The server host stands in the program only RC4-enciphered: neither its
bytes nor its UTF-16 form occur in the executable or in the generated source,
while the generated ciphertext, which the executable carries, deciphers under
the key to the host. (The compiler may store the few ciphertext bytes as
instruction immediates, so only the key is looked for in the executable.)

  check_host_hidden.py --host H --key K --source server_host_cipher.cpp installer.exe
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "encipher"))
from encipher import rc4  # noqa: E402

# Published RC4 test vectors (key, plain text, cipher text).
VECTORS = [
    (b"Key", b"Plaintext", "BBF316E8D940AF0AD3"),
    (b"Wiki", b"pedia", "1021BF0420"),
    (b"Secret", b"Attack at dawn", "45A01F645FC35B383552544B9BF5"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("exe")
    args = parser.parse_args()
    failures = []
    for key, plain, cipher in VECTORS:
        if rc4(key, plain).hex().upper() != cipher:
            failures.append("the build's RC4 is wrong for key %r" % key)

    host = args.host.encode("utf-8")
    with open(args.exe, "rb") as f:
        program = f.read()
    with open(args.source, encoding="ascii") as f:
        source = f.read()
    for form, needle in (("text", host), ("UTF-16", args.host.encode("utf-16-le"))):
        for where, data in (("executable", program), ("generated source", source.encode("ascii"))):
            if needle.lower() in data.lower():
                failures.append("the host as %s stands in the %s" % (form, where))

    array = re.search(r"kCiphertext\[\] = \{([^}]*)\}", source)
    cipher = bytes(int(x, 16) for x in re.findall(r"0x([0-9a-f]{2})", array.group(1))) if array else b""
    if rc4(args.key.encode("utf-8"), cipher) != host:
        failures.append("the generated ciphertext does not decipher to the host")
    if args.key.encode("utf-8") not in program:
        failures.append("the executable does not carry the key")

    for failure in failures:
        print(failure)
    print("host %r: %s" % (args.host, "hidden" if not failures else "NOT hidden"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
