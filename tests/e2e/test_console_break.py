"""Ctrl-C on a real terminal (a tmux pane): it stops the running built-in
command, whose result is then not 0, and the shell lives on; a file being
written is removed. At the prompt, in questions and in PAUSE it keeps its
meaning, and while a program runs it reaches only that program."""
import os
import threading
import time
import unittest
import zipfile

from tmux_shell import PROMPT, ShellOnTerminal

ENTRIES = 5000  # DIR and UNZIP lines fill a pipe's buffer many times over


class Feeder(threading.Thread):
    """Writes into a named pipe, a piece every 10 ms, until stopped or the
    reader has gone; bounded in pieces and time."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.stop = threading.Event()

    def run(self):
        deadline = time.monotonic() + 30
        fd = None
        while fd is None and not self.stop.is_set() and time.monotonic() < deadline:
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.01)  # nobody reads it yet
        for _ in range(3000):
            if fd is None or self.stop.is_set() or time.monotonic() > deadline:
                break
            try:
                os.write(fd, b"x" * 65536)
            except BlockingIOError:
                pass
            except BrokenPipeError:
                break
            time.sleep(0.01)
        if fd is not None:
            os.close(fd)


class ConsoleBreakTest(ShellOnTerminal):
    ROWS = 40
    DRIVES = ("c", "e")

    def prepare(self):
        self.machine.write("e", "old.bin", b"old")
        os.mkfifo(self.machine.path("c", "big.fifo"))
        os.mkfifo(self.machine.path("c", "out.fifo"))
        for i in range(ENTRIES):
            self.machine.write("c", "many/f%05d.txt" % i, b"")
        with zipfile.ZipFile(self.machine.path("c", "many.zip"), "w") as archive:
            for i in range(ENTRIES):
                archive.writestr("f%05d.txt" % i, b"x")
        self.machine.write("c", "sleep.exe", "#!/bin/sh\nexec /bin/sleep 30\n", executable=True)
        self.machine.write("c", "b.bat", "echo one\r\nwait 30000\r\necho two\r\n")

    def prompts(self, screen):
        return sum(1 for row in self.rows(screen) if row.startswith(PROMPT))

    def back_at_prompt(self, count):
        return lambda s: self.prompts(s) > count and self.rows(s)[-1] == PROMPT

    def result(self):
        """The result of the last command (%ERRORLEVEL%), after a clear screen."""
        rows = self.command("=echo %ERRORLEVEL%")
        value = rows[-3]
        self.command("=cls")
        return value

    def interrupt(self, line, ready):
        """Types the line, waits until `ready(screen)`, then presses Ctrl-C
        (again, a bounded number of times, should one come before the
        command began) until the prompt is back."""
        count = self.prompts(self.screen())
        self.send("=" + line, "Enter")
        self.wait_for(ready)
        for _ in range(20):
            self.tmux("send-keys", "C-c")
            if self.poll(self.back_at_prompt(count), 1):
                return
        self.fail("no prompt after Ctrl-C: " + self.screen())

    def interrupt_writer(self, line):
        """Types the line (its output goes to out.fifo), presses Ctrl-C once
        the output has begun, and reads the output to its end; its bytes."""
        reader = os.open(self.machine.path("c", "out.fifo"), os.O_RDONLY | os.O_NONBLOCK)
        try:
            count = self.prompts(self.screen())
            self.send("=" + line + " >out.fifo", "Enter")
            data = b""
            deadline = time.monotonic() + 20
            while not data and time.monotonic() < deadline:
                data += self.read_some(reader)
            self.tmux("send-keys", "C-c")  # the command waits until the output is read on
            while time.monotonic() < deadline:
                piece = self.read_some(reader)
                if piece == b"" and self.poll(self.back_at_prompt(count), 0):
                    break
                data += piece or b""
            self.wait_for(self.back_at_prompt(count))
            return data
        finally:
            os.close(reader)

    @staticmethod
    def read_some(fd):
        try:
            return os.read(fd, 65536)
        except BlockingIOError:
            time.sleep(0.01)
            return None

    def test_ctrl_c_stops_commands(self):
        cases = [
            ("wait 30000", lambda s: True, "1"),
            ("date", lambda s: "Enter new date" in s, "3"),
            ("time", lambda s: "Enter new time" in s, "3"),
            ("set /p X=q", lambda s: s.rstrip().endswith("q"), "3"),
            ("b", lambda s: "one" in self.rows(s), "1"),  # the batch file stops with its command
        ]
        for line, ready, result in cases:
            with self.subTest(line=line):
                self.interrupt(line, ready)
                self.assertNotIn("two", self.rows(self.screen()))
                self.assertEqual(self.result(), result)
        self.assertEqual(self.command("=echo [%X%]")[-3], "[]")
        self.command("=cls")

        for target, left in (("e:\\old.bin", ["old.bin"]), ("e:\\new.bin", ["old.bin"])):
            with self.subTest(copy=target):
                feeder = Feeder(self.machine.path("c", "big.fifo"))
                feeder.start()
                try:
                    self.interrupt("copy /y big.fifo " + target, lambda s: " => " in s)
                finally:
                    feeder.stop.set()
                    feeder.join(10)
                self.assertEqual(self.result(), "1")
                self.assertEqual(sorted(os.listdir(self.machine.path("e"))), left)
                self.assertEqual(self.machine.read("e", "old.bin"), b"old")

        listing = self.interrupt_writer("dir many")
        self.assertEqual(self.result(), "1")
        self.assertIn(b" Directory of c:\\many", listing[:200])
        self.assertLess(listing.count(b"\r\n"), ENTRIES)
        self.assertNotIn(b"file(s)", listing[-200:])

        progress = self.interrupt_writer("unzip many.zip out")
        self.assertEqual(self.result(), "1")
        extracted = sorted(os.listdir(self.machine.path("c", "out")))
        self.assertLess(len(extracted), ENTRIES)
        self.assertEqual(extracted, ["f%05d.txt" % i for i in range(len(extracted))])
        self.assertTrue(all(self.machine.read("c", "out/" + name) == b"x" for name in extracted))
        self.assertLessEqual(progress.count(b"extracting:"), len(extracted) + 1)

        self.send("=exit", "Enter")
        self.wait_for(lambda s: "CODE=0" in s)

    def test_ctrl_c_keeps_its_meaning(self):
        # At the prompt it is no key of the line.
        self.send("=echo a")
        self.tmux("send-keys", "C-c")
        self.assertEqual(self.command("=b")[-3], "ab")
        self.command("=cls")
        # In a question it answers Quit; in PAUSE it is the key awaited.
        self.machine.write("c", "one.txt", b"new")
        self.send("=copy one.txt e:\\old.bin", "Enter")
        self.wait_for(lambda s: "(Yes/No/All/Quit) ?" in s)
        self.tmux("send-keys", "C-c")
        self.wait_for(lambda s: self.rows(s)[-1] == PROMPT and self.prompts(s) == 2)
        self.assertEqual(self.result(), "1")
        self.assertEqual(self.machine.read("e", "old.bin"), b"old")
        self.send("=pause", "Enter")
        self.wait_for(lambda s: "Press any key" in s)
        self.tmux("send-keys", "C-c")
        self.wait_for(lambda s: self.rows(s)[-1] == PROMPT and self.prompts(s) == 2)
        self.assertEqual(self.result(), "0")
        # A program gets it; the shell lives on with the program's result.
        self.interrupt("sleep", lambda s: True)
        self.assertEqual(self.result(), "130")
        self.send("=exit", "Enter")
        self.wait_for(lambda s: "CODE=0" in s)


if __name__ == "__main__":
    unittest.main()
