"""Runs command lines in one shell and splits what each wrote.

    with vornrun.Machine(keys={"hardware": path}) as machine:
        results = shell_lines.run(machine, [b"pci", b"pci 0"])
    results[0].output, results[0].code, results[0].stderr

Each line is followed by an ECHO of its result, so that its output (the
command's bytes without the line end the shell adds after every command)
and %ERRORLEVEL% can be told apart; the prompt is off. `stderr` is what the
whole run wrote there.
"""
import collections

Line = collections.namedtuple("Line", "output code stderr")

_MARK = b"echo [%errorlevel%]"


def run(machine, lines, timeout=60):
    script = b"echo off\r\n" + b"".join(line + b"\r\n" + _MARK + b"\r\n" for line in lines)
    result = machine.run("command", script, timeout=timeout)
    if result.code != 0:
        raise AssertionError("the shell ended with %d: %r" % (result.code, result.stderr))
    rest = result.stdout.split(b"echo off\r\n\r\n", 1)[1]
    found = []
    for line in lines:
        head = line + b"\r\n"
        if not rest.startswith(head):
            raise AssertionError("%r is not where %r was expected" % (rest[:80], line))
        output, rest = rest[len(head):].split(b"\r\n" + _MARK + b"\r\n", 1)
        code, rest = rest.split(b"]\r\n\r\n", 1)
        found.append(Line(output, int(code.lstrip(b"[")), result.stderr))
    return found


def check(test, cases, results):
    """Asserts that each (line, output, code) case got that output and result."""
    test.assertEqual(len(results), len(cases))
    for (line, output, code), result in zip(cases, results):
        with test.subTest(line=line):
            test.assertEqual((result.output, result.code), (output, code))
