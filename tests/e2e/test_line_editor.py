"""The console line editor on a real terminal: the shell runs in a tmux pane
of 100 x 30 cells (the console still wraps at column 80), keys are sent with
send-keys and the screen is read back with capture-pane."""
import os
import unittest

from tmux_shell import PROMPT, ShellOnTerminal

ROWS = ShellOnTerminal.ROWS


class LineEditorTest(ShellOnTerminal):
    def test_typing_history_and_template(self):
        cases = [
            # keys, the row the prompt line shows, the output row after it
            (["=echo abc"], PROMPT + "echo abc", "abc"),
            (["Up"], PROMPT + "echo abc", "abc"),
            (["=echo hello"], PROMPT + "echo hello", "hello"),
            (["Up", "Up"], PROMPT + "echo abc", "abc"),
            (["Up", "Up", "Down"], PROMPT + "echo abc", "abc"),
            (["F1", "F1", "F1", "F1", "F1", "=x"], PROMPT + "echo x", "x"),
            (["=echo 12345", "Home", "Right", "Right", "Right", "Right", "Right", "DC", "IC", "=X"],
             PROMPT + "echo X345", "X345"),
            (["=echo 2", "Home", "Right", "Right", "Right", "Right", "Right", "=1", "End", "=%.-pr"],
             PROMPT + "echo 12%.-pr", "12.-pr"),
            (["=echo abcd", "Left", "Left", "BSpace", "End", "=e"], PROMPT + "echo acde", "acde"),
            (["=echo zz", "F3"], PROMPT + "echo acde", "acde"),
        ]
        for keys, shown, output in cases:
            with self.subTest(keys=keys):
                self.assertEqual(self.command(*keys)[-4:], [shown, output, "", PROMPT])

    def test_escape_abandons_the_line(self):
        before = self.screen()
        self.send("=echo zzz", "Escape")
        rows = self.rows(self.wait_for(lambda s: s != before and s.rstrip().endswith(PROMPT)))
        self.assertEqual(rows[-1], PROMPT + "echo zzz" + PROMPT)
        self.assertEqual(self.command("=echo next")[-4:], [PROMPT + "echo zzz" + PROMPT + "echo next", "next", "",
                                                           PROMPT])

    def test_wrapped_line(self):
        long = "a" * 85
        for fill in (0, ROWS // 2):  # at the top, then on the bottom row (the console scrolls)
            with self.subTest(fill=fill):
                for n in range(fill):
                    self.command("=rem %d" % n)
                rows = self.command("=echo " + long, "Home", "End", "Left", "=b", "Home", "IC", "=E")
                start = rows.index(PROMPT + "Echo " + long[:71])
                self.assertEqual(rows[start + 1:start + 4], [long[71:-1] + "b" + long[-1], long[:80],
                                                             long[80:-1] + "b" + long[-1]])

    def test_pause(self):
        self.send("=pause", "Enter")
        self.wait_for(lambda s: s.rstrip().endswith("Press any key to continue . . ."))
        self.send("=x")
        rows = self.rows(self.wait_for(lambda s: s.rstrip().endswith(PROMPT)))
        self.assertEqual(rows[-4:], [PROMPT + "pause", "Press any key to continue . . .", "", PROMPT])

    def test_terminal_modes_restored(self):
        """The shell leaves the terminal as it found it, also after a child
        program changed its modes."""
        tool = os.path.join(self.machine.path("c"), "sttyraw.exe")
        with open(tool, "w") as f:
            f.write("#!/bin/sh\nexec /bin/stty -echo -icanon\n")
        os.chmod(tool, 0o755)
        self.command("=echo one")
        self.command("=sttyraw")
        self.send("=exit", "Enter")
        self.wait_for(lambda s: "SHELL-ENDED" in s)
        with open(self.modes + ".before") as before, open(self.modes + ".after") as after:
            self.assertEqual(before.read(), after.read())


if __name__ == "__main__":
    unittest.main()
