"""VORN_TRACE: every kernel call on standard error, and the reason of each
call that failed."""
import re
import unittest

import vornrun

FAILED = re.compile(r"^\[kernel\] (\w+) failed: (.+)$")


class KernelTraceTest(unittest.TestCase):
    def test_failed_calls_show_their_reason(self):
        script = b"type nothing.txt\r\nexit\r\n"
        quiet = vornrun.run("command", script)
        self.assertEqual(quiet.stderr, b"")
        traced = vornrun.run("command", script, env={"VORN_TRACE": "1"})
        self.assertEqual(traced.stdout, quiet.stdout)
        lines = traced.stderr.decode().splitlines()
        failures = [(i, FAILED.match(line)) for i, line in enumerate(lines) if FAILED.match(line)]
        self.assertIn("No such file or directory", [m.group(2) for _, m in failures])
        for i, match in failures:
            # The failure follows the call it belongs to.
            calls = [line for line in lines[:i] if line.startswith("[kernel] ") and " failed: " not in line]
            self.assertEqual(calls[-1], "[kernel] " + match.group(1), lines[max(0, i - 3):i + 1])


if __name__ == "__main__":
    unittest.main()
