#!/usr/bin/env python3
"""Single steps and breakpoint hits per second through debugserver on loopback,
beside a bare ptrace single-step loop on the same target (the limit) and gdb's
stepi and continue in batch mode (what a user would pick instead).

    python3 bench/debug/bench_debug.py [--steps N] [--hits N]

Needs a built tree (build/bin/debugserver, build/debug_targets/steps), cc and gdb.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import trap_client as tc  # noqa: E402
import vornrun  # noqa: E402


def over_protocol(steps, hits):
    with vornrun.Machine() as machine:
        tc.install_target(machine, "steps")
        symbols = tc.target_symbols("steps")
        with tc.DebugServer(machine) as server:
            client = server.connect()
            client.handshake()
            assert client.load_prog("c:\\bin\\steps")[0] == 0, server.console()
            start = time.perf_counter()
            for _ in range(steps):
                client.step()
            step_rate = steps / (time.perf_counter() - start)
            client.set_break(symbols["hit"])
            start = time.perf_counter()
            for _ in range(hits):
                stop = client.go()
                assert stop.conditions & tc.COND_BREAK, hex(stop.conditions)
            hit_rate = hits / (time.perf_counter() - start)
            client.kill()
            client.close()
    return step_rate, hit_rate


def bare_ptrace(target, steps):
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "ptrace_steps")
        subprocess.run(["cc", "-O2", "-o", program, os.path.join(HERE, "ptrace_steps.c")], check=True)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, default=20000)
    parser.add_argument("--hits", type=int, default=5000)
    args = parser.parse_args()
    target = tc.target_path("steps")
    steps, hits = over_protocol(args.steps, args.hits)
    limit = bare_ptrace(target, args.steps)
    gdb_steps, gdb_hits = gdb_rates(target, args.steps, args.hits)
    print("single steps per second: debugserver %.0f, bare ptrace %.0f (%.2f of it), gdb stepi %.0f (ratio %.2f)"
          % (steps, limit, steps / limit, gdb_steps, steps / gdb_steps))
    print("breakpoint hits per second: debugserver %.0f, gdb continue %.0f (ratio %.2f)"
          % (hits, gdb_hits, hits / gdb_hits))


if __name__ == "__main__":
    main()
