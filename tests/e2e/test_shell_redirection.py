"""Redirection of descriptors 0 and 1, and the "|" rule."""
import os
import unittest

import vornrun

HEAD = b"Internal commands available:\r\n"
ARGS = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\nprintf '\\n'\n"
ASK = "#!/bin/sh\nread line\nprintf '<%s>\\n' \"$line\"\n"


class RedirectionTest(unittest.TestCase):
    def run_lines(self, machine, *lines):
        return machine.run("command", b"".join(line.encode() + b"\r\n" for line in lines))

    def test_output_files(self):
        # Each case: the lines, then the number of lists each file holds
        # (None: the file must not exist), then the lists on the console.
        cases = [
            (["? > list.txt"], {"list.txt": 1}, 1),
            (["? >list.txt", "? >> list.txt"], {"list.txt": 2}, 1),
            (["? >> list.txt", "? > list.txt"], {"list.txt": 1}, 1),
            (["? > a.txt >> b.txt"], {"a.txt": None, "b.txt": 1}, 1),
            (["? >> a.txt > b.txt"], {"a.txt": None, "b.txt": 1}, 1),
            (["? > nodir\\x.txt"], {"nodir": None}, 2),
            (["> only.txt"], {"only.txt": None}, 1),
            (["exit > gone.txt"], {"gone.txt": None}, 1),
            (["? > ..\\..\\up.txt"], {"up.txt": 1}, 1),
        ]
        for lines, files, console in cases:
            with self.subTest(lines=lines):
                with vornrun.Machine() as machine:
                    result = self.run_lines(machine, *lines)
                    self.assertEqual(result.stdout.count(HEAD), console)
                    for name, lists in files.items():
                        if lists is None:
                            self.assertFalse(machine.exists("c", name), name)
                        else:
                            self.assertEqual(machine.read("c", name).count(HEAD), lists)
                    self.assertFalse(os.path.exists(os.path.join(machine.root, "up.txt")))

    def test_line_end_goes_to_the_console(self):
        with vornrun.Machine() as machine:
            result = self.run_lines(machine, "? > list.txt")
            self.assertIn(b"? > list.txt\r\n\r\nc:\\>", result.stdout)
            self.assertTrue(machine.read("c", "list.txt").startswith(HEAD))
            self.assertFalse(machine.read("c", "list.txt").endswith(b"\r\n\r\n"))

    def test_input_file(self):
        with vornrun.Machine() as machine:
            machine.write("c", "ask.exe", ASK, executable=True)
            machine.write("c", "in.txt", "from file\n")
            # A file that cannot be opened leaves descriptor 0 as it is: the
            # program reads the next input line itself.
            result = machine.run("command", b"ask < in.txt\nask <missing.txt\ntyped\n")
            self.assertIn(b"<from file>\n", result.stdout)
            self.assertIn(b"<typed>\n", result.stdout)
            self.assertNotIn(b"Bad command", result.stdout)

    def test_pipe_and_quotes(self):
        cases = [
            ("? | args z", b"[z]\n", 1),
            ("args a|args b", b"[b]\n", 1),
            ('args "a>b" x', b"[a>b][x]\n", 1),
            ("args 'a|b'", b"['a|b']\n", 1),
        ]
        for line, expected, lists in cases:
            with self.subTest(line=line):
                with vornrun.Machine() as machine:
                    machine.write("c", "args.exe", ARGS, executable=True)
                    result = self.run_lines(machine, line)
                    self.assertIn(expected, result.stdout)
                    self.assertEqual(result.stdout.count(HEAD), lists)
                    self.assertFalse(machine.exists("c", "b"))


if __name__ == "__main__":
    unittest.main()
