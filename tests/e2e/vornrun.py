"""Runs a built Vorn program on a temporary machine, through pipes.

    result = vornrun.run("command", b"?\r\nexit\r\n", drives={"c": folder},
                         machine={"env.PATH": "c:\\bin"}, env={"TZ": "UTC"})
    result.stdout, result.stderr, result.code

`run` writes a machine file naming the drive folders and the further machine
keys into a temporary folder, starts the program in drive c's folder with
`input` on descriptor 0, and returns what it wrote and its exit code. A
program still running after `timeout` seconds is killed and the test fails.

`Machine` makes temporary drive folders and runs programs on them:

    with vornrun.Machine() as m:
        m.write("c", "bin/prog.exe", "#!/bin/sh\necho hi\n", executable=True)
        result = m.run("command", b"bin\\prog\r\n")

A program that runs beside the test (a server, a terminal) is started by
the test with `m.environment()` or `m.machine_file()`, which write the
machine file into the machine's folder.

Programs come from VORN_BIN (default: build/bin of the repository).
"""
import os
import shutil
import subprocess
import tempfile
from collections import namedtuple

Result = namedtuple("Result", "stdout stderr code")

_REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = os.path.abspath(os.environ.get("VORN_BIN", os.path.join(_REPOSITORY, "build", "bin")))

# Host variables a program may need; everything else stays out, so the host
# environment cannot leak into the test.
_HOST_VARIABLES = ("PATH", "HOME", "LANG", "TERM", "TMPDIR")


def write_machine_file(path, drives, keys):
    """Writes the machine file naming the drive folders (letter -> host
    folder) and the further machine keys; returns its path."""
    lines = ["drive.%s = %s" % (letter.lower(), os.path.abspath(folder)) for letter, folder in drives.items()]
    lines += ["%s = %s" % (key, value) for key, value in (keys or {}).items()]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def environment(machine_file, env=None):
    """The sealed host environment of a program on the machine file, with
    the variables of `env` added."""
    variables = {name: os.environ[name] for name in _HOST_VARIABLES if name in os.environ}
    variables.update(env or {})
    variables["VORN_MACHINE"] = machine_file
    return variables


def run(program, input=b"", drives=None, machine=None, env=None, timeout=30, args=()):
    """Runs `program` of VORN_BIN on a machine with these drive folders
    (letter -> host folder; default: a temporary drive c) and machine keys."""
    scratch = tempfile.mkdtemp(prefix="vorn-run-")
    try:
        drives = dict(drives or {})
        if not drives:
            drives["c"] = os.path.join(scratch, "c")
            os.mkdir(drives["c"])
        machine_file = write_machine_file(os.path.join(scratch, "machine.txt"), drives, machine)
        start = drives.get("c", next(iter(drives.values())))
        process = subprocess.Popen([os.path.join(BIN, program), *args], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=start,
                                   env=environment(machine_file, env))
        try:
            stdout, stderr = process.communicate(input, timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise AssertionError("%s did not end within %s seconds" % (program, timeout))
        return Result(stdout, stderr, process.returncode)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


class Machine:
    """Temporary drive folders (removed on close) with machine keys."""

    def __init__(self, drives=("c",), keys=None):
        self.root = tempfile.mkdtemp(prefix="vorn-machine-")
        self.keys = dict(keys or {})
        self.drives = {}
        for letter in drives:
            self.drives[letter.lower()] = os.path.join(self.root, letter.lower())
            os.mkdir(self.drives[letter.lower()])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, drive, relative=""):
        """Host path of `relative` ('/'-separated) below a drive."""
        return os.path.join(self.drives[drive.lower()], *relative.split("/")) if relative \
            else self.drives[drive.lower()]

    def write(self, drive, relative, data, executable=False):
        """Writes a file (text or bytes) below a drive, making its folders."""
        target = self.path(drive, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        if executable:
            os.chmod(target, 0o755)
        return target

    def read(self, drive, relative):
        with open(self.path(drive, relative), "rb") as f:
            return f.read()

    def exists(self, drive, relative):
        return os.path.exists(self.path(drive, relative))

    def run(self, program, input=b"", env=None, timeout=30, args=()):
        return run(program, input, drives=self.drives, machine=self.keys, env=env, timeout=timeout, args=args)

    def machine_file(self):
        """Writes the machine file into the machine's folder; its path."""
        return write_machine_file(os.path.join(self.root, "machine.txt"), self.drives, self.keys)

    def environment(self, env=None):
        """The environment of a program started beside the test."""
        return environment(self.machine_file(), env)
