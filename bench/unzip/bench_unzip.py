#!/usr/bin/env python3
"""Extracts the same archives with UNZIP (through the shell) and with Debian's
unzip, and prints the time of each and their ratio. The archives are made
with Debian's zip in a temporary folder: about 200 MB of mixed deflated
files, and 10,000 small files.

    VORN_BIN=build/bin python3 bench/unzip/bench_unzip.py
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("VORN_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SHELL = os.path.abspath(os.path.join(BIN, "command"))


def make_mixed(folder, rng):
    """About 200 MB: text, repetitive binary and incompressible files."""
    words = [b"alpha", b"beta", b"gamma", b"delta", b"zip", b"vorn", b"archive", b"window", b"\n"]
    for i in range(40):
        path = os.path.join(folder, "mixed", "file%02d.%s" % (i, "txt" if i % 3 == 0 else "bin"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if i % 3 == 0:
                f.write(b" ".join(rng.choice(words) for _ in range(900000)))
            elif i % 3 == 1:
                block = bytes(rng.randrange(16) for _ in range(4096))
                f.write(block * 1250)
            else:
                f.write(os.urandom(5 * 1024 * 1024))


def make_small(folder, rng):
    for i in range(10000):
        path = os.path.join(folder, "small", "d%02d" % (i % 50), "f%05d.dat" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"small file %d\n" % i * rng.randrange(1, 40))


def timed(command, cwd, stdin=None):
    start = time.monotonic()
    subprocess.run(command, cwd=cwd, input=stdin, check=True, stdout=subprocess.DEVNULL, timeout=3600)
    return time.monotonic() - start


def main():
    if not os.path.exists(SHELL):
        sys.exit("no shell at %s (set VORN_BIN)" % SHELL)
    rng = random.Random(1)
    base = tempfile.mkdtemp(prefix="vorn-unzip-bench-")
    try:
        drive = os.path.join(base, "c")
        os.mkdir(drive)
        machine = os.path.join(base, "machine")
        with open(machine, "w") as f:
            f.write("drive.c = c\n")
        for name, maker in (("mixed", make_mixed), ("small", make_small)):
            source = os.path.join(base, "src-" + name)
            maker(source, rng)
            subprocess.run(["zip", "-q", "-r", os.path.join(drive, name + ".zip"), "."], cwd=source, check=True)
            shutil.rmtree(source)
        env = dict(os.environ, VORN_MACHINE=machine)
        print("%-10s %10s %10s %8s" % ("archive", "UNZIP s", "unzip s", "ratio"))
        for name in ("mixed", "small"):
            ours = timed([SHELL], drive, ("UNZIP %s.zip out-vorn-%s\r\n" % (name, name)).encode())
            theirs = timed(["unzip", "-qq", name + ".zip", "-d", "out-debian-" + name], drive)
            print("%-10s %10.2f %10.2f %8.2f" % (name, ours, theirs, ours / theirs))
            subprocess.run(["sync"], check=False)
    finally:
        shutil.rmtree(base)


if __name__ == "__main__":
    main()
