"""Timing shared by the benchmarks: programs run side by side with their
reference, in alternating order, and each is given the median of its runs."""
import os
import statistics
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.abspath(os.environ.get("VORN_BIN", os.path.join(ROOT, "build", "bin")))


def run_timed(argv, stdin=None, stdout=None, **kwargs):
    """Seconds one run of `argv` takes; `stdin` is bytes, `stdout` a file
    (default /dev/null)."""
    start = time.perf_counter()
    subprocess.run(argv, input=stdin, stdout=stdout if stdout is not None else subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=3600, **kwargs)
    return time.perf_counter() - start


def alternate(cases, runs, prepare=None):
    """Runs every case of `cases` (name -> function returning seconds) once
    per round, `runs` rounds, the order turned round every other round;
    `prepare(name)`, when given, runs untimed before each case. The median of
    each case by name."""
    names = list(cases)
    times = {name: [] for name in names}
    for round_ in range(runs):
        for name in names if round_ % 2 == 0 else reversed(names):
            if prepare:
                prepare(name)
            times[name].append(cases[name]())
    return {name: statistics.median(values) for name, values in times.items()}


def report(label, ours, reference_name, reference):
    print("%-34s %9.4f s   %-18s %9.4f s   ratio %5.2f" % (label, ours, reference_name, reference, ours / reference))
