#!/usr/bin/env python3
"""Single steps and breakpoint hits per second through debugserver on loopback
(with a lean C client, trap_steps.c), beside a bare ptrace single-step loop on
the same target (the limit) and gdb's stepi and continue in batch mode (what a
user would pick instead). The three take turns for a number of rounds, so that
a change in the machine's load meets all of them; the medians are the result.

    python3 bench/debug/bench_debug.py [--steps N] [--hits N] [--rounds N]

Needs a built tree (build/bin/debugserver, build/debug_targets/steps), cc and gdb.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import trap_client as tc  # noqa: E402
import vornrun  # noqa: E402


def compile_helper(scratch, name):
    program = os.path.join(scratch, name)
    subprocess.run(["cc", "-O2", "-o", program, os.path.join(HERE, name + ".c")], check=True)
    return program


def over_protocol(client, steps, hits):
    with vornrun.Machine() as machine:
        tc.install_target(machine, "steps")
        symbols = tc.target_symbols("steps")
        with tc.DebugServer(machine) as server:
            out = subprocess.run([client, str(server.port), "c:\\bin\\steps", str(steps), str(hits),
                                  str(symbols["hit"])], capture_output=True, text=True, timeout=600)
            if out.returncode != 0:
                raise SystemExit(out.stderr + "\n".join(server.console().splitlines()[-20:]))
            step_rate, hit_rate = out.stdout.split()
    return float(step_rate), float(hit_rate)


def bare_ptrace(program, target, steps):
    out = subprocess.run([program, target, str(steps)], capture_output=True, text=True, check=True)
    return float(out.stdout)


def gdb_rates(target, steps, hits):
    script = (
        "import time\n"
        "t = time.perf_counter(); gdb.execute('stepi %d', to_string=True); s = time.perf_counter() - t\n"
        "gdb.execute('break hit', to_string=True)\n"
        "t = time.perf_counter()\n"
        "for i in range(%d): gdb.execute('continue', to_string=True)\n"
        "h = time.perf_counter() - t\n"
        "print('RATES %%f %%f' %% (%d / s, %d / h))\n" % (steps, hits, steps, hits))
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(script)
    try:
        out = subprocess.run(["gdb", "-nx", "-batch", "-ex", "starti", "-ex", "source " + f.name, target],
                             capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)
    finally:
        os.unlink(f.name)
    found = re.search(r"RATES (\S+) (\S+)", out.stdout)
    if not found:
        raise SystemExit("gdb gave no rates:\n" + out.stdout + out.stderr)
    return float(found.group(1)), float(found.group(2))


def report(title, steps, limit, gdb_steps, hits, gdb_hits):
    print(title)
    print("  single steps per second: debugserver %.0f, bare ptrace %.0f (%.2f of it), gdb stepi %.0f (ratio %.2f)"
          % (steps, limit, steps / limit, gdb_steps, steps / gdb_steps))
    print("  breakpoint hits per second: debugserver %.0f, gdb continue %.0f (ratio %.2f)"
          % (hits, gdb_hits, hits / gdb_hits), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, default=20000)
    parser.add_argument("--hits", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    target = tc.target_path("steps")
    rounds = []
    with tempfile.TemporaryDirectory() as scratch:
        client = compile_helper(scratch, "trap_steps")
        ptrace_loop = compile_helper(scratch, "ptrace_steps")
        for number in range(1, max(args.rounds, 1) + 1):
            steps, hits = over_protocol(client, args.steps, args.hits)
            limit = bare_ptrace(ptrace_loop, target, args.steps)
            gdb_steps, gdb_hits = gdb_rates(target, args.steps, args.hits)
            rounds.append((steps, limit, gdb_steps, hits, gdb_hits))
            report("round %d" % number, *rounds[-1])
    if len(rounds) > 1:
        report("median of %d rounds" % len(rounds), *(statistics.median(column) for column in zip(*rounds)))


if __name__ == "__main__":
    main()
