"""DIR through the shell: switch combinations against exact output bytes on a
fixed clock and fixed file times."""
import calendar
import os
import re
import shutil
import unittest

import vornrun

# A second of the hour that the kernel's 2^-32 hour fraction holds exactly.
STAMP = calendar.timegm((2023, 5, 6, 7, 7, 30))
STAMP_TEXT = "2023-05-06 07.07.30,000"
LONG_NAME = "a" * 26 + ".txt"  # exactly 30 characters
HEADER = " Volume in drive C has no label\r\n\r\n Directory of %s\r\n \r\n"
FREE_LINE = re.compile(rb"^(.*dir\(s\)         )[ 0-9]{14,} bytes free\r\n$", re.S)


def grouped(value):
    """A number in the shell's 14-character grouped field."""
    billions, rest = divmod(value, 10**9)
    fields = [value // 10**6 % 1000, value // 1000 % 1000, value % 1000]
    text = "%2d" % billions if billions else "  "
    printed = billions != 0
    for index, field in enumerate(fields):
        text += " "
        if printed:
            text += "%03d" % field
        elif field or index == 2:
            text += "%3d" % field
            printed = True
        else:
            text += "   "
    return text


def long_line(name, size):
    """One long-format line; size None marks a directory."""
    field = name[:30] if len(name) >= 30 else name + " " + "\xfa" * (29 - len(name))
    number = "<DIR>         " if size is None else grouped(size)
    return field + number + "  " + STAMP_TEXT + "\r\n"


def totals(files, size, dirs):
    return grouped(files) + " file(s)        " + grouped(size) + " bytes\r\n" + grouped(dirs) + " dir(s)         "


# name -> size (None: directory), all with the time STAMP.
ENTRIES = {"sub": None, "alpha.txt": 5, "beta.dat": 1234567, LONG_NAME: 100000, ".hidden": 3}


def listing(names, dirs, path="c:\\*"):
    """Heading, the long lines of the names in order and the totals up to the
    free space; `dirs` entries are counted as directories."""
    size = sum(ENTRIES[n] or 0 for n in names)
    lines = "".join(long_line(n, ENTRIES[n]) for n in names)
    return HEADER % path + lines + totals(len(names) - dirs, size, dirs)


def wide(cells, width, files, size, dirs):
    """Heading and rows of wide cells ("[name]" for directories)."""
    text, column = "", 0
    for cell in cells:
        if column + width >= 80:
            text, column = text + "\r\n", 0
        text += (cell + " ").ljust(width)
        column += width
    if column:
        text += "\r\n"
    return HEADER % "c:\\*" + text + totals(files, size, dirs)


ALL_FILES = 5 + 1234567 + 100000
DIR_CASES = [
    # (switches, expected output up to the free space); without /O a listing
    # holds the entries in the reverse of the kernel's name order
    ("", listing(["sub", "beta.dat", "alpha.txt", LONG_NAME], 1)),
    ("/S /B /L", listing(["sub", "beta.dat", "alpha.txt", LONG_NAME], 1)),
    ("/A", listing(["sub", "beta.dat", "alpha.txt", LONG_NAME, ".hidden"], 1)),
    ("/A-H", listing(["sub", "beta.dat", "alpha.txt", LONG_NAME], 1)),
    ("/A:H", listing([".hidden"], 0)),
    ("/O", listing(["sub", LONG_NAME, "alpha.txt", "beta.dat"], 1)),
    ("/O-N", listing(["sub", "beta.dat", "alpha.txt", LONG_NAME], 0)),
    ("/O-S /A-D", listing(["beta.dat", LONG_NAME, "alpha.txt", ".hidden"], 0)),
    ("/O-G", listing(["beta.dat", "alpha.txt", LONG_NAME, "sub"], 1)),
    ("/OGU", listing(["sub", "beta.dat", "alpha.txt", LONG_NAME], 0)),
    ("*.txt *.t*", listing(["alpha.txt", LONG_NAME], 0, "c:\\*.txt")),
    ("*.txt s*", listing(["sub", "alpha.txt", LONG_NAME], 1, "c:\\*.txt")),
    ("nothing.here", listing([], 0, "c:\\nothing.here")),
    ("/W", wide(["[sub]", "beta.dat", "alpha.txt", LONG_NAME], 32, 3, ALL_FILES, 1)),
    ("/W /ON", wide([LONG_NAME, "alpha.txt", "beta.dat", "[sub]"], 32, 4, ALL_FILES, 0)),
]


class DirTest(unittest.TestCase):
    def setUp(self):
        self.machine = vornrun.Machine(drives="cd", keys={"clock": "2024-01-31 12:00:00"})
        self.drive = self.machine.path("c")
        self.out = self.machine.path("d")
        for name, size in ENTRIES.items():
            path = os.path.join(self.drive, name)
            if size is None:
                os.mkdir(path)
            else:
                with open(path, "wb") as f:
                    f.truncate(size)
            os.utime(path, (STAMP, STAMP))

    def tearDown(self):
        self.machine.close()

    def dir(self, switches, keys=b""):
        """Runs DIR with its output in d:\\out.txt; (output bytes, stderr)."""
        # Keys follow a line ended by LF alone, so that the pause reads them first.
        line = ("DIR %s >d:\\out.txt" % switches).encode() + (b"\n" if keys else b"\r\n")
        result = self.machine.run("command", line + keys, env={"TZ": "UTC"})
        with open(os.path.join(self.out, "out.txt"), "rb") as f:
            return f.read(), result.stderr

    def test_switches(self):
        for switches, expected in DIR_CASES:
            with self.subTest(switches=switches):
                output, _ = self.dir(switches)
                match = FREE_LINE.match(output)
                self.assertIsNotNone(match, output)
                self.assertEqual(match.group(1), expected.encode("latin-1"))

    def test_invalid_switches(self):
        for switches, message in [("/AX", b"Invalid switch. - /X\r\n"), ("/OQ", b"Invalid switch. - /Q\r\n"),
                                  ("/-A", b"Invalid switch. - /A\r\n"), ("/Z", b"Invalid switch. - /Z\r\n"),
                                  ("/W=1", b"Option 'W' cannot have an argument\r\n")]:
            with self.subTest(switches=switches):
                output, stderr = self.dir(switches)
                self.assertEqual(output, b"")
                self.assertIn(message, stderr)

    def test_wide_rows(self):
        """Names of 10 characters: cells of 12, six a row, the totals on a line of their own."""
        os.mkdir(os.path.join(self.drive, "wide"))
        names = ["w%09d" % i for i in range(7)]
        for name in names:
            open(os.path.join(self.drive, "wide", name), "w").close()
        output, _ = self.dir("wide /W")
        cells = "".join((n + " ").ljust(12) for n in reversed(names))
        expected = (HEADER % "c:\\wide" + cells[:72] + "\r\n" + cells[72:] + "\r\n" + totals(7, 0, 0)).encode()
        self.assertEqual(FREE_LINE.match(output).group(1), expected)

    def test_name_field(self):
        """29 characters get the blank alone; 31 are cut to 30."""
        os.mkdir(os.path.join(self.drive, "names"))
        names = ["b" * 29, "c" * 31]
        for name in names:
            path = os.path.join(self.drive, "names", name)
            open(path, "w").close()
            os.utime(path, (STAMP, STAMP))
        output, _ = self.dir("names /ON")
        expected = HEADER % "c:\\names" + long_line(names[0], 0) + long_line(names[1], 0) + totals(2, 0, 0)
        self.assertEqual(FREE_LINE.match(output).group(1), expected.encode("latin-1"))

    def test_free_space(self):
        """The free bytes of a large host drive are printed in full."""
        output, _ = self.dir("")
        free = int(output.rsplit(b"dir(s)", 1)[1].split(b"bytes")[0].replace(b" ", b""))
        host = shutil.disk_usage(self.drive).free
        self.assertLess(abs(free - host), max(host // 100, 1 << 24))

    def test_pause(self):
        for i in range(45):
            with open(os.path.join(self.drive, "f%02d.txt" % i), "w"):
                pass
        output, _ = self.dir("*.txt /P", keys=b"xy")
        lines = output.split(b"\r\n")
        pauses = [i for i, line in enumerate(lines) if line.startswith(b"Press any key to continue . . .")]
        # 4 heading lines and 19 entries, then 23 entries a page.
        self.assertEqual(pauses, [23, 47])


if __name__ == "__main__":
    unittest.main()
