#!/usr/bin/env python3
"""Times the shell from start to exit (EXIT through a pipe) next to
`bash --norc -c exit` and `dash -c exit`, and prints the ratios. A sample is
a batch of starts run by /bin/sh, so that what Python adds to each start
does not blur the few milliseconds measured; batches alternate.

    VORN_BIN=build-release/bin python3 bench/shell/bench_start.py [ROUNDS]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from timing import BIN, alternate, report, run_timed  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 21
BATCH = 50


def main():
    command = os.path.join(BIN, "command")
    if not os.path.exists(command):
        sys.exit("no shell at %s (set VORN_BIN)" % command)
    with tempfile.TemporaryDirectory() as top:
        os.mkdir(os.path.join(top, "c"))
        machine = os.path.join(top, "machine")
        with open(machine, "w") as f:
            f.write("drive.c = c\n")
        exit_line = os.path.join(top, "exit.txt")
        with open(exit_line, "wb") as f:
            f.write(b"EXIT\r\n")
        env = {"VORN_MACHINE": machine, "PATH": os.environ.get("PATH", "")}

        def batch(program):
            loop = 'i=0; while [ $i -lt %d ]; do %s <"$1" >/dev/null; i=$((i+1)); done' % (BATCH, program)
            return lambda: run_timed(["/bin/sh", "-c", loop, "sh", exit_line], cwd=top, env=env) / BATCH

        cases = {"command": batch('"%s"' % command), "bash": batch("bash --norc -c exit")}
        if shutil.which("dash"):
            cases["dash"] = batch("dash -c exit")
        medians = alternate(cases, ROUNDS)
        for name in list(cases)[1:]:
            report("shell start to exit", medians["command"], name, medians[name])


if __name__ == "__main__":
    main()
