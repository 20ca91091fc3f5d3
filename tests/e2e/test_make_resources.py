"""The resource generator: string tables, their names and raw data turned into C++
and the refusal of malformed tables."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make_resources.py")


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, timeout=60)


class MakeResourcesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.folder.name, "out.cpp")

    def tearDown(self):
        self.folder.cleanup()

    def table(self, data):
        path = os.path.join(self.folder.name, "table.txt")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_entries_become_utf16_registrations(self):
        path = self.table("# comment\n\n7\ta\\x41\\n\u20ac\U0001F600\r\n8\t\n".encode("utf-8"))
        result = run("strings", path, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.out, encoding="utf-8") as f:
            source = f.read()
        self.assertIn("{97, 65, 10, 8364, 55357, 56832}", source)
        self.assertIn("(6, 7u, data0, 12u)", source)
        self.assertIn("(6, 8u, data1, 0u)", source)

    def test_names_become_an_enum_and_leave_the_table_alone(self):
        path = self.table(b"# comment\n1 InvalidSwitch\t1025,1\n1025\tInvalid\n16 BadCommand2\t1040,1\n")
        result = run("names", "TMessage", path, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.out, encoding="utf-8") as f:
            header = f.read()
        self.assertIn("enum TMessage : int {\n    kInvalidSwitch = 1,\n    kBadCommand2 = 16,\n};", header)
        named = os.path.join(self.folder.name, "named.cpp")
        self.assertEqual(run("strings", path, named).returncode, 0)
        plain = self.table(b"1\t1025,1\n1025\tInvalid\n16\t1040,1\n")
        self.assertEqual(run("strings", plain, self.out).returncode, 0)
        with open(named, encoding="utf-8") as a, open(self.out, encoding="utf-8") as b:
            self.assertEqual(a.read(), b.read())

    def test_malformed_names_fail_with_the_line(self):
        self.check_refused(("names", "TMessage"), [
            (b"1 lower\ttext\n", "line 1"),
            (b"1 Two Words\ttext\n", "line 1"),
            (b"1 \ttext\n", "line 1"),
            (b"1 Same\ta\n2 Same\tb\n", "line 2"),
        ])

    def test_binary_data(self):
        path = self.table(b"\x00\xff")
        result = run("binary", "101", path, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.out, encoding="utf-8") as f:
            self.assertIn("{0, 255}", f.read())

    def test_malformed_tables_fail_with_the_line(self):
        self.check_refused(("strings",), [
            (b"1 no tab\n", "line 1"),
            (b"x\ttext\n", "line 1"),
            (b"1\tok\n1\tagain\n", "line 2"),
            (b"1\tbad \\q escape\n", "line 1"),
            (b"1\t\\x4\n", "line 1"),
            (b"1\t\\xff\n", "line 1"),
            (b"\xff\t\n", "utf-8"),
            (b"4294967296\tbig\n", "line 1"),
        ])

    def check_refused(self, mode, cases):
        """Each table of `cases` fails in `mode` with its message, writing nothing."""
        for data, message in cases:
            with self.subTest(data=data):
                result = run(*mode, self.table(data), self.out)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    unittest.main()
