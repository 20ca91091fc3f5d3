"""Timing shared by the benchmarks: programs run side by side with their
reference, in alternating order, and each is given the median of its runs."""
import os
import statistics
import subprocess
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.abspath(os.environ.get("VORN_BIN", os.path.join(ROOT, "build", "bin")))


TIMEOUT = 3600


def run_timed(argv, stdin=None, stdout=None, **kwargs):
    """Seconds one run of `argv` takes; `stdin` is bytes, `stdout` a file
    (default /dev/null). The end is awaited in one blocking wait: a wait with
    a timeout polls, and its sleeps would be counted. A timer stops a run
    that takes longer than TIMEOUT seconds."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                               stdout=stdout if stdout is not None else subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, **kwargs)
    stopper = threading.Timer(TIMEOUT, process.kill)
    stopper.start()
    try:
        process.communicate(stdin)
    finally:
        stopper.cancel()
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, argv)
    return seconds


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
