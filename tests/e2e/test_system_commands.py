"""AUDIO, VOLUME, KEYB, SWITCH, TEMP and STATE on fixture machines, byte for
byte, and once on the host."""
import os
import unittest

import shell_lines
import vornrun

TESTDATA = os.environ.get("VORN_TESTDATA", os.path.join(os.path.dirname(__file__), "..", "data"))
AUDIO = os.path.join(TESTDATA, "hardware", "audio.hw")
STATE = os.path.join(TESTDATA, "hardware", "state.hw")


def run(lines, fixture="none", text=None):
    """The lines' outputs on a machine with this fixture (or fixture text)."""
    with vornrun.Machine(keys={"hardware": fixture}) as machine:
        if text is not None:
            machine.keys["hardware"] = machine.write("c", "fixture.hw", text)
        return shell_lines.run(machine, lines)


WIDGETS = (b"Audio device: 0\r\n"
           b"Codec device: 0, ALC662\r\n"
           b"  2: Speaker out, On (-74.0-0.0)\r\n"
           b"  3: Headphone, Off (-74.0-0.0)\r\n"
           b"  4: Side, L=-6.0, R=Off (-74.0-0.0)\r\n"
           b"  5: Mono, L=Off, R=On\r\n"
           b"  6: Line out\r\n"
           b" 11: Mixer, (12*, 13), -35.0-12.0\r\n"
           b" 14: Mixer 2, (12: 3.0, 13), -35.0-12.0\r\n"
           b" 15: Amp mixer, 5.0 (0.0-31.0), (16*, 17: L=Off, R=On)\r\n"
           b" 20: Selector (20, 21*, 22)\r\n"
           b" 21: Amp selector, On (30*)\r\n"
           b" 22: Pin\r\n"
           b" 23: Empty mixer, -10.0-0.0\r\n"
           b"Codec device: 1, Vendor: 1234, Device: 5678\r\n"
           b"Audio device: 1\r\n"
           b"Codec device: 0, \r\n"
           b"Codec device: 1, ")
OUTPUTS = (b"Fixed output:\r\n1: On (-74.0-0.0), Speaker out (0.0.2)\r\n\r\n"
           b"Jack output:\r\n1: Off (-74.0-0.0), Headphone (0.0.3)\r\n2: , Line out (0.0.6)\r\n\r\n"
           b"Jack input:\r\n1: Mixer (0.0.11)\r\n\r\n")


class AudioTest(unittest.TestCase):
    def test_listings(self):
        cases = [
            (b"audio", OUTPUTS, 0),
            (b"audio /d", WIDGETS, 0),
            (b"audio /d /d", OUTPUTS, 0),
            (b"audio /?", b"Shows audio information\r\n\r\nAUDIO [/D]\r\n"
             b"  /D              Detailed list of widgets\r\n", 1),
            (b"audio /x", b"", 1),
            (b"audio /d=1", b"", 1),
        ]
        results = run([line for line, _, _ in cases], AUDIO)
        shell_lines.check(self, cases, results)
        self.assertEqual(results[0].stderr, b"Invalid switch. - /x\r\nOption 'd' cannot have an argument\r\n")

    def test_no_audio(self):
        for line in (b"audio", b"audio /d"):
            with self.subTest(line=line):
                [result] = run([line])
                self.assertEqual(result, (b"", 0, b""))

    def test_volume(self):
        cases = [
            (b"volume", b"Volume is 40 of 100\r\n", 0),
            (b"volume 30 Off", b"", 0),
            (b"volume", b"Left channel volume is 30 of 100\r\nRight channel is turned off\r\n", 0),
            (b"volume -5 7", b"", 0),
            (b"volume", b"Left channel is turned off\r\nRight channel volume is 7 of 100\r\n", 0),
            (b"volume OFF", b"", 0),
            (b"volume", b"speaker is turned off, or sound-card is missing\r\n", 0),
            (b"volume abc", b"", 0),
            (b"volume", b"Volume is 0 of 100\r\n", 0),
            (b"volume 150", b"", 0),
            (b"volume", b"Volume is 100 of 100\r\n", 0),
            (b"volume 1 2 3", b"Required parameter missing.\r\n", 1),
            (b"volume /?", b"Audio volume\r\n\r\nVOLUME [OFF | 0-100] [OFF | 0-100]\r\n", 1),
        ]
        results = run([line for line, _, _ in cases], AUDIO)
        shell_lines.check(self, cases, results)

    def test_volume_without_audio(self):
        results = run([b"volume", b"volume 50", b"volume"])
        off = b"speaker is turned off, or sound-card is missing\r\n"
        self.assertEqual([(r.output, r.code) for r in results], [(off, 0), (b"", 0), (off, 0)])


class KeybSwitchTempTest(unittest.TestCase):
    def test_keyb(self):
        cases = [
            (b"keyb", b"Current keyboard map: us\r\n", 0),
            (b"keyb xx", b"Invalid keyboard map\r\n", 0),
            (b"keyb de", b"", 0),
            (b"keyb", b"Current keyboard map: de\r\n", 0),
            (b"keyb us de", b"Invalid keyboard map\r\n", 0),
            (b"keyb /x us", b"", 0),
            (b"keyb", b"Current keyboard map: us\r\n", 0),
            (b"keyb /?", b"Show or set keyboard map\r\n\r\nKEYB [map name]\r\n", 1),
        ]
        results = run([line for line, _, _ in cases], text="[keyboard]\nmaps = us de\n")
        shell_lines.check(self, cases, results)

    def test_switch(self):
        cases = [
            (b"switch 1", b"", 0),
            (b"switch", b"", 0),
            (b"switch /x", b"", 1),
            (b"switch /?", b"Switch console\r\n\r\nSWITCH func-key #\r\n", 1),
        ]
        results = run([line for line, _, _ in cases])
        shell_lines.check(self, cases, results)
        self.assertEqual(results[0].stderr, b"Invalid switch. - /x\r\n")

    def test_temp(self):
        cases = [
            ("452", b"CPU temperature is 45.2 degrees\r\n"),
            ("450", b"CPU temperature is 45.0 degrees\r\n"),
            ("-45", b"CPU temperature is -4.5 degrees\r\n"),
            ("-5", b"CPU temperature is -0.5 degrees\r\n"),
            ("0", b"CPU temperature not supported\r\n"),
        ]
        for tenths, expected in cases:
            with self.subTest(tenths=tenths):
                results = run([b"temp", b"temp /?"], text="[cpu]\ntemperature = %s\n" % tenths)
                self.assertEqual([(r.output, r.code) for r in results], [(expected, 0)] * 2)


def thread(identifier, name, runtime, rest):
    return b"%s %-20s%s%s" % (identifier, name, runtime, rest)


THREAD_A = thread(b"1A2B", b"A thread name of 25 ", b"    " b"   " b" 1." b"05," b"003 " b"007 ",
                  b"Ready" + b" " * 15 + b"0028:00001000")
THREAD_B = thread(b"0002", b"worker", b"  2 " b"03." b"00." b"00," b"000 " b"000 ", b"Running" + b" " * 13 + b" " * 13)
THREAD_C = thread(b"8001", b"", b" " * 17 + b"  0 ", b"%-33s" % b"Signal (Waiting for event)")
MODULE_5 = b"0005 %-41s0000_00400000 (0000_00020000) \r\n" % b"kernel.dll"
MODULE_6 = b"0006 %-41s01B3:00010000 (00005000) \r\n" % b"user.dll"
PROGRAM = (b"0042 Shell\r\n"
           b"  " + MODULE_5 +
           b"  0007\r\n"
           b" Process: command\r\n"
           b"  0005 0003 %-36s0000_00400000 (0000_00020000) \r\n" % b"kernel.dll" +
           b"  0006 0000 %-36s01B3:00010000 (00005000) \r\n" % b"user.dll" +
           b"  0008\r\n"
           b"  " + THREAD_A + b"\r\n"
           b"  " + THREAD_C + b"\r\n"
           b"  9999\r\n"
           b" 000A\r\n"
           b"\r\n")


class StateTest(unittest.TestCase):
    def test_listings(self):
        cases = [
            (b"state", PROGRAM, 0),
            (b"state /t", THREAD_A + b"\r\n" + THREAD_B + b"\r\n" + THREAD_C + b"\r\n", 0),
            (b"state /t /m", THREAD_A + b"\r\n" + THREAD_B + b"\r\n" + THREAD_C + b"\r\n" + MODULE_5 + MODULE_6, 0),
            (b"state /m", MODULE_5 + MODULE_6, 0),
            (b"state /u 1a2b", THREAD_A + b" 00002000 0028:00003000\r\n", 0),
            (b"state 8001 /u", THREAD_C + b"\r\n", 0),
            (b"state xyz 2", THREAD_B + b"\r\n", 0),
            (b"state /x", b"", 1),
            (b"state /?", b"List running threads\r\n\r\nSTATE [/S] [/F] [thread-ID]\r\n"
             b"  /S              Suspend thread\r\n  /F              Force thread out of signal-wait and suspend\r\n"
             b"  /U              Show user mode call stack\r\n", 1),
        ]
        results = run([line for line, _, _ in cases], STATE)
        shell_lines.check(self, cases, results)
        self.assertEqual(results[0].stderr, b"Invalid switch. - /x\r\n")

    def test_suspend_changes_the_model(self):
        suspended = b"Suspended" + b" " * 11
        cases = [
            (b"state 1A2B /S", THREAD_A + b"\r\n", 0),
            (b"state 1A2B", THREAD_A.replace(b"Ready" + b" " * 15, suspended) + b"\r\n", 0),
            (b"state 8001 /s /f", THREAD_C + b"\r\n", 0),
            (b"state 8001", THREAD_C[:46] + suspended + b" " * 13 + b"\r\n", 0),
            (b"state 4444 /s", b"", 0),
        ]
        shell_lines.check(self, cases, run([line for line, _, _ in cases], STATE))

    def test_text_fields_without_terminator(self):
        name = "N" * 20
        state = "S" * 32
        text = "[thread]\nid = 7\nname = %s\nstate = %s\nwait = %s\n" % (name, state, "W" * 32)
        [result] = run([b"state /t"], text=text)
        self.assertEqual(result.output, thread(b"0007", name.encode(), b" " * 17 + b"  0 ",
                                               b"W" * 20 + b" (" + b"S" * 10 + b")") + b"\r\n")


class HostTest(unittest.TestCase):
    """The system commands on this machine's own hardware end well."""

    def test_host_commands(self):
        lines = [b"audio", b"audio /d", b"volume", b"keyb", b"switch 1", b"temp", b"state", b"state /t /m /u"]
        with vornrun.Machine() as machine:
            results = shell_lines.run(machine, lines, timeout=120)
        for line, result in zip(lines, results):
            with self.subTest(line=line):
                self.assertEqual(result.code, 0)
        # No program lies below the empty drive; the threads and files are the shell's own.
        self.assertEqual(results[6].output, b"")
        self.assertRegex(results[7].output, rb"^[0-9A-F]{4} command {13}")
        self.assertIn(b" command" + b" " * 34, results[7].output)


if __name__ == "__main__":
    unittest.main()
