#!/usr/bin/env python3
"""Times the shell's COPY of a 1 GiB file and DIR of a folder of 20,000 files
next to cp and ls -l on the same data, and prints the ratios.

Usage: file_commands_bench.py [BIN_DIR]   (default: build/bin)
The shell's start-up is measured on an empty session and taken off."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("VORN_BIN", os.path.join(ROOT, "build", "bin"))
COMMAND = os.path.join(BIN, "command")
BIG_SIZE = 1 << 30
FILE_COUNT = 20000


def timed(argv, **kwargs):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, **kwargs)
    return time.perf_counter() - start


def shell(drive, machine, lines):
    env = {"VORN_MACHINE": machine, "TZ": "UTC", "PATH": os.environ.get("PATH", "")}
    return timed([COMMAND], input=lines.encode(), cwd=drive, env=env)


def main():
    with tempfile.TemporaryDirectory() as top:
        drive = os.path.join(top, "c")
        os.mkdir(drive)
        machine = os.path.join(top, "machine.txt")
        with open(machine, "w") as f:
            f.write("drive.c = %s\n" % drive)
        big = os.path.join(drive, "big.bin")
        with open(big, "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(BIG_SIZE >> 20):
                f.write(chunk)
        many = os.path.join(drive, "many")
        os.mkdir(many)
        for i in range(FILE_COUNT):
            with open(os.path.join(many, "file%05d.txt" % i), "w") as f:
                f.write("x" * (i % 100))

        base = shell(drive, machine, "")
        copy = shell(drive, machine, "COPY big.bin vorn.bin\r\n") - base
        cp = timed(["cp", big, os.path.join(drive, "cp.bin")])
        listing = shell(drive, machine, "DIR many >dir.txt\r\n") - base
        with open(os.path.join(drive, "ls.txt"), "w") as out:
            start = time.perf_counter()
            subprocess.run(["ls", "-l", many], check=True, stdout=out, timeout=600)
            ls = time.perf_counter() - start

        print("shell start-up       %8.3f s" % base)
        print("COPY 1 GiB           %8.3f s   cp     %8.3f s   ratio %6.2f" % (copy, cp, copy / cp))
        print("DIR 20,000 files     %8.3f s   ls -l  %8.3f s   ratio %6.2f" % (listing, ls, listing / ls))


if __name__ == "__main__":
    main()
