#!/usr/bin/env python3
"""The zip unit against native Info-ZIP unzip on the same two archives of a
realistic payload (bench/make_payload.py): each round unpacks both with our
unit under Wine (unzip_bench.exe, each mode) and with native unzip, into fresh
folders on the same file system; prints medians and the ratios last.

  bench/unzip_bench.py BUILD_DIR [--rounds N] [--modes unit,event,verify] [--files N] [--megabytes M]

unit: the unit alone; event: through the unit ZIP压缩1 of the shown window,
with the installer's progress handler (needs an X display: a private Xvfb is
started when DISPLAY is unset); verify: VerifyZipArchive, held against
native `unzip -t` (both read every entry through and write nothing); files:
the same files written under Wine from memory, one CreateDirectoryW per
folder and CreateFileW (CREATE_NEW), WriteFile, CloseHandle per file (no zip: the
floor of the file work that the unit has under Wine).
"""
import argparse
import os
import shutil
import subprocess
import sys

import bench_env
import make_payload

PACKS = (make_payload.AVATAR_PACK, make_payload.COSMETIC_PACK)


def tree_size(folder):
    files = size = 0
    for parent, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.path.getsize(os.path.join(parent, name))
    return files, size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--modes", default="unit,event,verify,files")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--megabytes", type=int, default=20)
    args = parser.parse_args()
    modes = args.modes.split(",")

    env = bench_env.Environment(args.build_dir, need_display="event" in modes)
    work = env.drive_c("unzip-bench")
    shutil.rmtree(work, ignore_errors=True)
    manifest = make_payload.payload(os.path.join(work, "payload"), args.files, args.megabytes)
    archives = [os.path.join(work, "payload", p) for p in PACKS]
    print("payload: %s" % ", ".join("%s %d entries, %.1f MB" % (p, manifest["packs"][p]["entries"],
                                                               manifest["files"][p] / 1e6) for p in PACKS),
          flush=True)

    # What each mode is held against.
    native_of = {mode: "native unzip -t" if mode == "verify" else "native unzip" for mode in modes}
    seconds = {name: [[] for _ in PACKS] for name in modes + sorted(set(native_of.values()))}
    unpacked = {}
    try:
        for _ in range(args.rounds):
            for mode in modes:
                out = os.path.join(work, mode)
                shutil.rmtree(out, ignore_errors=True)
                argv = [os.path.join(env.build_dir, "bench", "unzip_bench.exe"), mode]
                for pack in PACKS:
                    argv += ["C:\\unzip-bench\\payload\\" + pack, "C:\\unzip-bench\\%s\\%s\\" % (mode, pack)]
                words = env.wine(*argv).split()
                if len(words) != 1 + len(PACKS) or words[0] != mode or "failed" in words:
                    sys.exit("unzip_bench.exe %s: %r" % (mode, " ".join(words)))
                for i, value in enumerate(words[1:]):
                    seconds[mode][i].append(float(value))
                if mode != "verify":
                    unpacked[mode] = tree_size(out)
            if "native unzip -t" in seconds:
                for i, archive in enumerate(archives):
                    seconds["native unzip -t"][i].append(bench_env.timed(["unzip", "-tqq", archive],
                                                                         stdout=subprocess.DEVNULL))
            out = os.path.join(work, "native")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)  # unzip -d makes one folder level, the unit all of them
            for i, archive in enumerate(archives):
                seconds["native unzip"][i].append(
                    bench_env.timed(["unzip", "-qq", "-o", archive, "-d", os.path.join(out, PACKS[i])]))
            unpacked["native unzip"] = tree_size(out)
    finally:
        env.close()

    for name, (files, size) in unpacked.items():
        if (files, size) != unpacked["native unzip"]:
            sys.exit("%s unpacked %d files, %d bytes; native unzip %r" % (name, files, size, unpacked["native unzip"]))
    print("%d rounds; each unpacked %d files, %d bytes; median seconds" % ((args.rounds,) + unpacked["native unzip"]))
    totals = {}
    print("  %-16s %10s %10s %10s" % ("", *PACKS, "both"))
    for name, per_pack in seconds.items():
        medians = [bench_env.median(values) for values in per_pack]
        totals[name] = bench_env.median([sum(r) for r in zip(*per_pack)])
        print("  %-16s %10.3f %10.3f %10.3f" % (name, *medians, totals[name]))
    for mode in modes:
        print("ratio %s / %s: x%.2f" % (mode, native_of[mode], totals[mode] / totals[native_of[mode]]))
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
