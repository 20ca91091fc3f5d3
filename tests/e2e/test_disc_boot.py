"""Discs made bootable by INITFD and INITHD boot in qemu-system-i386: the
boot sector loads the loader, whose line appears on the serial console."""
import shutil
import unittest

from disc_tools import MB, DiscMachine, boot


class DiscBootTest(unittest.TestCase):
    def setUp(self):
        # The set-up script installs qemu: a missing qemu is a failure.
        self.assertIsNotNone(shutil.which("qemu-system-i386"), "qemu-system-i386 is not installed")
        self.machine = DiscMachine()
        self.addCleanup(self.machine.close)

    def prepare(self, lines):
        result = self.machine.shell(lines, timeout=180)
        self.assertNotIn(b"[1]", result.stdout, result.stdout)

    def test_floppy(self):
        image = self.machine.add_floppy(0)
        self.prepare(["INITFD 0"])
        # FAT12 with one sector a cluster leaves 1 in the boot-option field.
        line = "Vorn floppy loader (stand-in): drive 00, boot option 01\r\n"
        self.assertIn(line, boot(image, floppy=True, expected=line))

    def test_mbr_disc(self):
        image = self.machine.add_disc(0, 100 * MB)
        self.prepare(["MKPART 0 FAT16 20", "INITHD /R 0"])
        line = "Vorn MBR loader (stand-in): drive 80, boot option 01\r\n"
        self.assertIn(line, boot(image, floppy=False, expected=line))

    def test_gpt_disc(self):
        image = self.machine.add_disc(0, 100 * MB)
        self.prepare(["INITHD /G 0", "MKPART 0 FAT32 40"])
        line = "Vorn GPT loader (stand-in): drive 80, boot option 00\r\n"
        self.assertIn(line, boot(image, floppy=False, expected=line))


if __name__ == "__main__":
    unittest.main()
