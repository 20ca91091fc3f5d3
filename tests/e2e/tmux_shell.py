"""The shell on a real terminal: a tmux pane of a chosen size, keys sent with
send-keys and the screen read back with capture-pane.

    class MyTest(tmux_shell.ShellOnTerminal):
        COLUMNS = 60
        def test_x(self):
            rows = self.command("=echo hi")

The pane runs the shell in drive c's folder of a temporary machine with a
UTF-8 locale; `self.machine` is that vornrun.Machine, `self.server` the pid
of the tmux server, which tearDown stops by its pid.
"""
import os
import shlex
import shutil
import signal
import subprocess
import time
import unittest

import vornrun

PROMPT = "c:\\>"


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class ShellOnTerminal(unittest.TestCase):
    COLUMNS = 100
    ROWS = 30
    DRIVES = ("c",)

    def setUp(self):
        self.machine = vornrun.Machine(drives=self.DRIVES)
        self.prepare()
        self.socket = os.path.join(self.machine.root, "tmux.socket")
        machine_file = self.machine.machine_file()
        modes = os.path.join(self.machine.root, "modes")
        # The pane's own shell outlives a Ctrl-C meant for the program, as an
        # interactive shell does.
        script = ("trap : INT; stty -g > {0}.before; cd {1} && env LANG=C.UTF-8 VORN_MACHINE={2} {3}; echo CODE=$?; "
                  "stty -g > {0}.after; echo SHELL-ENDED; exec cat").format(
            shlex.quote(modes), shlex.quote(self.machine.path("c")), shlex.quote(machine_file),
            shlex.quote(os.path.join(vornrun.BIN, "command")))
        self.modes = modes
        self.tmux("new-session", "-d", "-x", str(self.COLUMNS), "-y", str(self.ROWS), "sh", "-c", script)
        self.server = int(self.tmux("display-message", "-p", "#{pid}").strip())
        self.wait_for(lambda screen: screen.rstrip().endswith(PROMPT))

    def prepare(self):
        """Puts files on the machine before the shell starts."""

    def tearDown(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, timeout=10)
        try:
            os.kill(self.server, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.machine.close()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-S", self.socket, *args], check=True, capture_output=True,
                              timeout=10).stdout.decode("utf-8", "replace")

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def poll(self, ready, seconds=10):
        """Polls the screen until `ready(screen)` holds; the screen, or None
        when it did not within `seconds`."""
        deadline = time.monotonic() + seconds
        for _ in range(int(seconds / 0.02) + 1):
            screen = self.screen()
            if ready(screen):
                return screen
            if time.monotonic() > deadline:
                break
            time.sleep(0.02)
        return None

    def wait_for(self, ready, seconds=10):
        """Polls the screen until `ready(screen)` holds."""
        screen = self.poll(ready, seconds)
        self.assertIsNotNone(screen, self.screen())
        return screen

    def send(self, *keys):
        """Sends literal text (strings starting with '=') or tmux key names,
        one at a time, each after the previous one was taken."""
        for key in keys:
            if key.startswith("="):
                self.tmux("send-keys", "-l", key[1:])
            else:
                self.tmux("send-keys", key)
            time.sleep(0.08)  # lets a lone Esc stand as the Esc key

    def command(self, *keys):
        """Sends the keys and Enter; the screen's rows once the next prompt
        is shown."""
        before = self.screen()
        self.send(*keys, "Enter")
        return self.rows(self.wait_for(lambda screen: screen != before and screen.rstrip().endswith(PROMPT)))

    @staticmethod
    def rows(screen):
        """The rows of a screen, blanks cut off, without the empty rows below."""
        rows = [row.rstrip() for row in screen.split("\n")]
        while rows and not rows[-1]:
            rows.pop()
        return rows
