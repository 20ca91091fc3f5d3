#!/usr/bin/env python3
"""Formats a 4 GiB FAT32 partition in a sparse image file with the hosted
kernel's FAT writer (as MKPART does, through bench/discs/fat_format_bench)
and with Debian's mkfs.fat on the same region, side by side, and prints the
median time of each, their ratio, and how much of the image each wrote.

    VORN_BIN=build/bin python3 bench/discs/bench_format.py
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("VORN_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
HELPER = os.path.abspath(os.path.join(BIN, "fat_format_bench"))
FIRST = 2048
COUNT = 4 * 1024 * 1024 * 2  # 4 GiB of 512-byte sectors
ROUNDS = 5


def fresh_image(path):
    with open(path, "wb") as f:
        f.truncate((FIRST + COUNT + 2048) * 512)


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    return time.perf_counter() - start


def allocated_kib(path):
    return os.stat(path).st_blocks * 512 / 1024


def main():
    folder = tempfile.mkdtemp(prefix="vorn-bench-format-")
    image = os.path.join(folder, "disc.img")
    ours, theirs = [], []
    ours_kib = theirs_kib = 0.0
    try:
        for _ in range(ROUNDS):
            fresh_image(image)
            ours.append(timed([HELPER, image, str(FIRST), str(COUNT)]))
            ours_kib = allocated_kib(image)
            fresh_image(image)
            theirs.append(timed(["mkfs.fat", "-F", "32", "-S", "512", "-s", "8", "--offset", str(FIRST),
                                 image, str(COUNT // 2)]))
            theirs_kib = allocated_kib(image)
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    a, b = statistics.median(ours), statistics.median(theirs)
    print("FAT32 format of 4 GiB: vorn %.3f s (%d KiB written), mkfs.fat %.3f s (%d KiB written), ratio %.2f"
          % (a, ours_kib, b, theirs_kib, a / b))
    return 0 if a <= 1.5 * b else 1


if __name__ == "__main__":
    sys.exit(main())
