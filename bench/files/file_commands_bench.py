#!/usr/bin/env python3
"""Times the shell's COPY of a 1 GiB file and DIR of folders of 20,000 and
100,000 files (to a file) next to cp and ls -l on the same data, the median
of alternating runs, and prints the ratios. Each shell run is the whole
program from start to exit.

    VORN_BIN=build-release/bin python3 bench/files/file_commands_bench.py [RUNS]
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from timing import BIN, alternate, report, run_timed  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
BIG_SIZE = 1 << 30
FOLDERS = (20000, 100000)


def main():
    command = os.path.join(BIN, "command")
    if not os.path.exists(command):
        sys.exit("no shell at %s (set VORN_BIN)" % command)
    with tempfile.TemporaryDirectory() as top:
        drive = os.path.join(top, "c")
        os.mkdir(drive)
        machine = os.path.join(top, "machine")
        with open(machine, "w") as f:
            f.write("drive.c = c\n")
        env = {"VORN_MACHINE": machine, "TZ": "UTC", "PATH": os.environ.get("PATH", "")}

        def shell(line):
            return run_timed([command], stdin=(line + "\r\n").encode(), cwd=drive, env=env)

        big = os.path.join(drive, "big.bin")
        with open(big, "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(BIG_SIZE >> 20):
                f.write(chunk)
        copies = {"COPY": os.path.join(drive, "vorn.bin"), "cp": os.path.join(drive, "cp.bin")}

        def remove_copy(name):
            if os.path.exists(copies[name]):
                os.remove(copies[name])
            os.sync()

        medians = alternate({"COPY": lambda: shell("COPY big.bin vorn.bin"),
                             "cp": lambda: run_timed(["cp", big, copies["cp"]])}, RUNS, remove_copy)
        report("COPY 1 GiB", medians["COPY"], "cp", medians["cp"])
        for name in copies:
            remove_copy(name)
        os.remove(big)

        for count in FOLDERS:
            folder = "many%d" % count
            os.mkdir(os.path.join(drive, folder))
            for i in range(count):
                with open(os.path.join(drive, folder, "file%06d.txt" % i), "w") as f:
                    f.write("x" * (i % 100))

            def ls():
                with open(os.path.join(drive, "ls.txt"), "w") as out:
                    return run_timed(["ls", "-l", os.path.join(drive, folder)], stdout=out, env=env)

            medians = alternate({"DIR": lambda: shell("DIR %s >dir.txt" % folder), "ls": ls}, RUNS)
            report("DIR %d files to a file" % count, medians["DIR"], "ls -l", medians["ls"])


if __name__ == "__main__":
    main()
