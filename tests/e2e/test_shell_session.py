"""The shell's start-up, command list, unknown names and EXIT."""
import unittest

import vornrun

REGISTRY_ORDER = (
    "? ACPI AUDIO CALL CAN CAPTURE CD CHDIR CLS COMMAND COM COPY CRASH DATE DEBUG DEL DEV DIR DHCP ECHO "
    "ERASE FD2FILE EXIT HID INFO INITFD INITHD KEYB LON MD MKDIR MKPART MOUNT MOVE NET PART PATH PAUSE "
    "PCI PING PROMPT RD REBOOT REM REMOTE RMDIR RMPART SET STATE SYNCPART SYNCTIME SYSINFO SWITCH TEMP "
    "TIME TYPE UNZIP USB VOLUME WAIT WIPEDIR").split()

HEAD = b"Internal commands available:\r\n"


def listed_names(block):
    """The names of a command list block (10-column fields)."""
    assert len(block) % 10 == 0, block
    fields = [block[i:i + 10] for i in range(0, len(block), 10)]
    for field in fields:
        assert field == field.rstrip().ljust(10), field
    return [field.rstrip().decode() for field in fields]


class SessionTest(unittest.TestCase):
    def test_banner_and_command_list(self):
        for version in ("1.0.0", "2.3.4"):
            with self.subTest(version=version):
                result = vornrun.run("command", b"", machine={"os.version": version})
                banner = ("Tembra for VORN %s\r\nUse @ before external command to detach\r\n\r\n" % version)
                self.assertTrue(result.stdout.startswith(banner.encode() + HEAD), result.stdout)
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stderr, b"")
                rest = result.stdout[len(banner) + len(HEAD):]
                # The list, its line end when the last row is partial, the
                # line end of the start-up, and the prompt.
                self.assertTrue(rest.endswith(b"\r\nc:\\>"), rest)
                block = rest[:-len(b"\r\nc:\\>")]
                names = listed_names(block[:len(block) // 10 * 10])
                partial = len(names) % 8 != 0
                self.assertEqual(block[len(names) * 10:], b"\r\n" if partial else b"")
                self.assertEqual(names[0], "?")
                self.assertIn("EXIT", names)
                self.assertNotIn("CRASH", names)
                order = [name for name in REGISTRY_ORDER if name in names]
                self.assertEqual(names, order)

    def test_list_command_and_line_end(self):
        result = vornrun.run("command", b"?\r\n")
        after = result.stdout.split(b"c:\\>", 1)[1]
        self.assertTrue(after.startswith(b"?\r\n" + HEAD), after)
        self.assertTrue(after.endswith(b"\r\n\r\nc:\\>") or after.endswith(b"\r\nc:\\>"), after)
        listing = after[len(b"?\r\n" + HEAD):]
        names = listed_names(listing[:len(listing) // 10 * 10])
        self.assertEqual(names[0], "?")
        tail = listing[len(names) * 10:]
        self.assertEqual(tail, (b"\r\n" if len(names) % 8 else b"") + b"\r\nc:\\>")

    def test_unknown_name(self):
        cases = [
            (b"nosuch", b'Bad command or filename - "nosuch".\r\n'),
            (b"nosuch a b", b'Bad command or filename - "nosuch".\r\n'),
            (b"%s%n%x", b'Bad command or filename - "nx".\r\n'),
            (b'"my prog" x', b'Bad command or filename - "my prog".\r\n'),
            (b"@nosuch", b'Bad command or filename - "nosuch".\r\n'),
            (b"@?", b'Bad command or filename - "?".\r\n'),
            (b"C: ", b'Bad command or filename - "C:".\r\n'),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                result = vornrun.run("command", line + b"\r\n")
                self.assertIn(message + b"\r\nc:\\>", result.stdout)
                self.assertNotIn(b"Bad command", result.stderr)

    def test_exit_and_end_of_input(self):
        cases = [
            (b"exit\r\n?\r\n", 1),
            (b"EXIT /?\r\n?\r\n", 1),
            (b"Exit > made.txt\r\n", 1),
            (b"?", 2),
            (b"", 1),
            (b"?\r\n\r\n   \r\n", 2),
        ]
        for data, lists in cases:
            with self.subTest(data=data):
                with vornrun.Machine() as machine:
                    result = machine.run("command", data)
                    self.assertEqual(result.code, 0)
                    self.assertEqual(result.stdout.count(HEAD), lists)
                    self.assertNotIn(b"Quits", result.stdout)
                    self.assertFalse(machine.exists("c", "made.txt"))

    def test_comspec(self):
        show = "#!/bin/sh\nprintf '<%s>' \"$COMSPEC\"\n"
        cases = [
            ({}, b"<c:\\command.exe>"),
            ({"env.COMSPEC": "x:\\shell.exe"}, b"<x:\\shell.exe>"),
        ]
        for keys, expected in cases:
            with self.subTest(keys=keys):
                with vornrun.Machine(keys=keys) as machine:
                    machine.write("c", "show.exe", show, executable=True)
                    result = machine.run("command", b"show\r\n")
                    self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    unittest.main()
