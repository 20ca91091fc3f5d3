"""Text on a real terminal: UTF-8 typing and names, bare line feeds, and
terminals narrower than the console's 80 columns (tmux panes)."""
import io
import unittest
import zipfile

from tmux_shell import PROMPT, ShellOnTerminal


def cp437_zip():
    """An archive whose entry CAF\\x82.TXT (é in code page 437) has no UTF-8
    flag, and a stored entry whose CRC does not match."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("CAFX.TXT", b"hello")
        archive.writestr("BAD.TXT", b"world")
    data = bytearray(buffer.getvalue().replace(b"CAFX", b"CAF\x82"))
    data[data.find(b"world")] = ord("W")
    return bytes(data)


class Utf8TerminalTest(ShellOnTerminal):
    def prepare(self):
        self.machine.write("c", "lines.txt", b"one\ntwo\nthree\n")
        self.machine.write("c", "x.zip", cp437_zip())

    def test_typed_characters(self):
        cases = [
            (["=echo é€ü"], "echo é€ü", "é€ü"),
            (["=echo aé€", "BSpace", "Left", "BSpace", "=x"], "echo xé", "xé"),
            (["=echo ü", "Home", "End", "Left", "IC", "=u"], "echo u", "u"),
        ]
        for keys, shown, output in cases:
            with self.subTest(keys=keys):
                self.assertEqual(self.command(*keys)[-4:], [PROMPT + shown, output, "", PROMPT])

    def test_bare_line_feeds_start_the_line(self):
        rows = self.command("=type lines.txt")
        self.assertEqual(rows[-7:], [PROMPT + "type lines.txt", "one", "two", "three", "", "", PROMPT])
        rows = self.command("=unzip x.zip")
        self.assertIn(" extracting: c:\\café.txt", rows)
        self.assertTrue(any(row.startswith("Unpack failed: c:\\bad.txt") for row in rows), rows)
        self.assertTrue(self.machine.exists("c", "café.txt"))
        self.send("=prompt $p$_$g", "Enter")
        screen = self.wait_for(lambda s: s.rstrip().endswith("c:\\\n>"))
        self.assertEqual(self.rows(screen)[-3:], ["", "c:\\", ">"])

    def test_dir_counts_characters(self):
        self.command("=unzip x.zip")
        rows = self.command("=dir")
        named = {row.split(" ")[0]: row for row in rows if row.startswith(("café.txt", "x.zip"))}
        self.assertEqual(named["café.txt"][:44], "café.txt " + "·" * 21 + " " * 13 + "5")
        self.assertEqual(named["x.zip"][:30], "x.zip " + "·" * 24)
        self.assertTrue(named["x.zip"][30:44].strip().isdigit(), named)


class NarrowTerminalTest(ShellOnTerminal):
    COLUMNS = 60

    def test_long_line_wraps_at_the_terminal_width(self):
        rows = self.command("=echo " + "a" * 94, "Home", *["Right"] * 5, "=X")
        self.assertEqual(rows[-6:], [PROMPT + "echo X" + "a" * 50, "a" * 44, "X" + "a" * 59, "a" * 35, "",
                                     PROMPT])

    def test_width_change_while_typing(self):
        self.send("=echo " + "b" * 70)
        self.tmux("resize-window", "-x", "50")
        rows = self.command("=c")
        self.assertEqual(rows[-6:], ["echo " + "b" * 45, "b" * 25 + "c", "b" * 50, "b" * 20 + "c", "", PROMPT])


if __name__ == "__main__":
    unittest.main()
