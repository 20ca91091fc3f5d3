#!/usr/bin/env python3
"""Times the shell from start to exit (EXIT through a pipe) next to
`bash --norc -c exit` and `dash -c exit`, and prints the ratios.

    VORN_BIN=build-release/bin python3 bench/shell/bench_start.py [RUNS]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from timing import BIN, alternate, report, run_timed  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 301


def main():
    command = os.path.join(BIN, "command")
    if not os.path.exists(command):
        sys.exit("no shell at %s (set VORN_BIN)" % command)
    with tempfile.TemporaryDirectory() as top:
        os.mkdir(os.path.join(top, "c"))
        machine = os.path.join(top, "machine")
        with open(machine, "w") as f:
            f.write("drive.c = c\n")
        env = {"VORN_MACHINE": machine, "PATH": os.environ.get("PATH", "")}
        cases = {"command": lambda: run_timed([command], stdin=b"EXIT\r\n", cwd=top, env=env),
                 "bash": lambda: run_timed(["bash", "--norc", "-c", "exit"], stdin=b"", cwd=top, env=env)}
        if shutil.which("dash"):
            cases["dash"] = lambda: run_timed(["dash", "-c", "exit"], stdin=b"", cwd=top, env=env)
        medians = alternate(cases, RUNS)
        for name in list(cases)[1:]:
            report("shell start to exit", medians["command"], name, medians[name])


if __name__ == "__main__":
    main()
