#!/usr/bin/env python3
"""Extracts the same archives with UNZIP (the whole shell, from start to
exit) and with `unzip -o -q`, the median of alternating runs, and prints
the ratios. The archives are made with zip in a temporary folder: about
200 MB of mixed deflated files, and 10,000 small files (1 to 4 KiB) in one
folder and spread over 100 folders, extracted into an empty folder and over
existing files that differ. The last lines compare the time per entry of
2,500 and 10,000 entries over existing files, which stays the same when
UNZIP is linear in the number of entries. Each comparison starts with an
untimed run of each tool.

    VORN_BIN=build-release/bin python3 bench/unzip/bench_unzip.py [RUNS]
"""
import itertools
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from timing import BIN, alternate, report, run_timed  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
# How long the host file system treats freed inodes as just freed, waited out
# after the benchmark deletes files of its own.
SETTLE_SECONDS = 6
WORDS = [b"alpha", b"beta", b"gamma", b"delta", b"zip", b"vorn", b"archive", b"window", b"\n"]


def make_mixed(folder, rng):
    """About 200 MB: text, repetitive binary and incompressible files."""
    for i in range(40):
        path = os.path.join(folder, "mixed", "file%02d.%s" % (i, "txt" if i % 3 == 0 else "bin"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if i % 3 == 0:
                f.write(b" ".join(rng.choice(WORDS) for _ in range(900000)))
            elif i % 3 == 1:
                block = bytes(rng.randrange(16) for _ in range(4096))
                f.write(block * 1250)
            else:
                f.write(os.urandom(5 * 1024 * 1024))


def small_paths(count, spread):
    return [os.path.join("d%02d" % (i % 100), "f%05d.dat" % i) if spread else "f%05d.dat" % i for i in range(count)]


def write_small(folder, paths, rng, marker):
    """Files of 1 to 4 KiB; `marker` makes each version's bytes differ."""
    for i, path in enumerate(paths):
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write((b"%s small file %d " % (marker, i)) * (rng.randrange(1024, 4096) // 24 + 1))


def main():
    command = os.path.join(BIN, "command")
    if not os.path.exists(command):
        sys.exit("no shell at %s (set VORN_BIN)" % command)
    rng = random.Random(1)
    top = tempfile.mkdtemp(prefix="vorn-unzip-bench-")
    try:
        drive = os.path.join(top, "c")
        os.mkdir(drive)
        machine = os.path.join(top, "machine")
        with open(machine, "w") as f:
            f.write("drive.c = c\n")
        env = {"VORN_MACHINE": machine, "PATH": os.environ.get("PATH", "")}
        spent = os.path.join(top, "spent")
        os.mkdir(spent)
        spent_names = itertools.count()

        def settle():
            os.sync()
            time.sleep(SETTLE_SECONDS)

        def archive(name, fill):
            source = os.path.join(top, "src-" + name)
            os.mkdir(source)
            fill(source)
            subprocess.run(["zip", "-q", "-r", os.path.join(drive, name + ".zip"), "."], cwd=source, check=True)
            shutil.rmtree(source)
            settle()

        def compare(label, name, prepare=None):
            targets = {"UNZIP": os.path.join(drive, "out-vorn"), "unzip": os.path.join(drive, "out-unzip")}

            def fresh(which):
                # The output of the run before is moved aside, not deleted: the
                # host file system (ext4 without a journal) skips every inode
                # freed in the last seconds when it makes a file, reading each
                # one, so a tree deleted just before a run slows down its creates.
                if os.path.exists(targets[which]):
                    os.rename(targets[which], os.path.join(spent, str(next(spent_names))))
                if prepare:
                    prepare(targets[which])
                os.sync()

            cases = {
                "UNZIP": lambda: run_timed([command], stdin=("UNZIP %s.zip out-vorn\r\n" % name).encode(), cwd=drive,
                                           env=env),
                "unzip": lambda: run_timed(["unzip", "-o", "-q", name + ".zip", "-d", "out-unzip"], cwd=drive, env=env),
            }
            # One untimed run of each first: it meets what the file system
            # still does for the cases before (the blocks of their deleted
            # outputs), which is neither tool's time.
            for which, run in cases.items():
                fresh(which)
                run()
            medians = alternate(cases, RUNS, fresh)
            report(label, medians["UNZIP"], "unzip -o -q", medians["unzip"])
            for target in list(targets.values()) + [spent]:
                shutil.rmtree(target, ignore_errors=True)
            os.mkdir(spent)
            settle()
            return medians

        per_entry = {}
        # The smaller set first: a file system slows down with the files its
        # runs have deleted, which the later sets then meet.
        for count, spread in ((2500, False), (10000, False), (10000, True)):
            paths = small_paths(count, spread)
            name = "small%d%s" % (count, "spread" if spread else "")
            archive(name, lambda folder: write_small(folder, paths, rng, b"new"))
            where = "spread" if spread else "one folder"
            if count == 10000:
                compare("%d small, %s, new" % (count, where), name)
            over = compare("%d small, %s, over changed" % (count, where), name,
                           lambda target: write_small(target, paths, rng, b"old"))
            if not spread:
                per_entry[count] = {tool: seconds / count for tool, seconds in over.items()}
        # The large archive last: the blocks of its deleted outputs keep the
        # file system busy for seconds, which would slow down the sets after it.
        archive("mixed", lambda folder: make_mixed(folder, rng))
        compare("200 MB mixed, new", "mixed")
        for tool in ("UNZIP", "unzip"):
            print("%-8s time per entry over changed files, 10,000 / 2,500 entries: %5.2f"
                  % (tool, per_entry[10000][tool] / per_entry[2500][tool]))
    finally:
        shutil.rmtree(top)


if __name__ == "__main__":
    main()
