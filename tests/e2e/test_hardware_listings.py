"""ACPI, DEV, PCI, USB, HID, COM and INFO on a fixture machine, byte for byte,
and once on the host."""
import os
import unittest

import shell_lines
import vornrun

TESTDATA = os.environ.get("VORN_TESTDATA", os.path.join(os.path.dirname(__file__), "..", "data"))
WORKSTATION = os.path.join(TESTDATA, "hardware", "workstation.hw")


def run(lines, fixture=WORKSTATION, text=None):
    """The lines' outputs on a machine with this fixture (or fixture text)."""
    with vornrun.Machine(keys={"hardware": fixture}) as machine:
        if text is not None:
            machine.keys["hardware"] = machine.write("c", "fixture.hw", text)
        return shell_lines.run(machine, lines)


PCI_HEAD = b"ACPI Name" + b" " * 21 + b"Vendor/dev Class    Dev Func  Interrupt\r\n"
PCI_BUS0 = (b"Bus 0 \r\n" + PCI_HEAD
            + b"\\_SB_.PCI0.HOST" + b" " * 15 + b"8086 3E30  060000     0    0  \r\n"
            + b"\\_SB_.PCI0.XHCI" + b" " * 15 + b"8086 A36D  0C0330    20    0  IRQ    10\r\n"
            + b"\\_SB_.PCI0.HDAS" + b" " * 15 + b"8086 A348  040300    31    3  MSI    41-44\r\n"
            + b"\r\n")
PCI_BUS2 = (b"Bus 2 (Bus: 0, Device: 28, Function: 0)\r\n" + PCI_HEAD
            + b"\\_SB_.PCI0.RP05.NAME_OF_31_CHAR10EC 8168  020000     0    0  MSI/MSI-X\r\n"
            + b" " * 30 + b"10EC 816A  0C0700     0    1  \r\n"
            + b"\r\n")
PCI_HELP = b"Shows PCI information\r\n\r\nPCI\r\n"

USB_MOUSE = (b"\r\n\r\nController: 0, Port: 1\r\nUSB version: 2.00\r\nVendor: 046D\r\nProduct: C52B 1.10\r\n"
             b"Packet size: 64\r\n"
             b"\r\n  Configuration: 1\r\n  Bus-powered, 100 mA\r\n"
             b"\r\n    Interface #: 0\r\n    Alt setting: 0\r\n    Class: 03\r\n    Subclass: 01\r\n"
             b"    Protocol: 02\r\n"
             b"\r\n    Unknown descriptor: 21\r\n"
             b"\r\n    Endpoint: 1\r\n    Interrupt IN\r\n    Packet size 8\r\n    Interval 10\r\n")
USB_VENDOR = (b"\r\n\r\nController: 1, Port: 0\r\nUSB version: 1.10\r\nVendor specific class\r\n"
              b"Vendor specific subclass\r\nVendor specific protocol\r\nVendor: 1234\r\nProduct: 5678 2.00\r\n"
              b"Packet size: 8\r\n"
              b"\r\n  Configuration: 2\r\n  2 interfaces\r\n  Self-powered, 500 mA\r\n"
              b"\r\n    Interface #: 0\r\n    Alt setting: 0\r\n    Vendor specific class\r\n        "
              b"\r\n    Endpoint: 2\r\n    Bulk OUT\r\n    Packet size 512\r\n    Interval 0\r\n"
              b"\r\n    Interface #: 1\r\n    Alt setting: 1\r\n    Class: 08\r\n    Subclass: 06\r\n"
              b"    Protocol: 50\r\n")


class AcpiTest(unittest.TestCase):
    def test_listings(self):
        acpi, dev = run([b"acpi", b"dev"])
        self.assertEqual(acpi, (b"\\_SB_ (PCI0, COM1)\r\n\\_SB_.PCI0\r\n", 0, b""))
        self.assertEqual(dev.output, b"COM1\r\n    IO: 03F8-03FF\r\n    IRQ: 4,  exclusive,  edge \r\n\r\n"
                                     b"HPET\r\n    Mem: FED00000-FED003FF\r\n    IRQ: 8,  sharable,  high level "
                                     b"\r\n    IRQ: 9,  sharable,  low level \r\n\r\n")

    def test_driver_states(self):
        cases = [
            ("", b"No ACPI device-driver loaded"),
            ("[acpi]\nstatus = missing\n", b"No ACPI device-driver loaded"),
            ("[acpi]\nstatus = 0x00020005\n", b"Error 5 during LoadTables"),
            ("[acpi]\nstatus = 0x00000003\n", b"Error 3 during InitializeSubsystem"),
            ("[acpi]\nstatus = 0x00070001\n", b"Error 1 during stage 7"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                for line in run([b"acpi", b"dev"], text=text):
                    self.assertEqual(line.output, expected)
                    self.assertEqual(line.code, 0)

    def test_options(self):
        switch, help_text = run([b"acpi /x", b"dev /?"], text="[acpi]\n")
        self.assertEqual(switch.output, b"")
        self.assertEqual(switch.code, 0)
        self.assertEqual(switch.stderr, b"Invalid switch. - /x\r\n")
        self.assertEqual(help_text, (b"Shows device information\r\n\r\nDEV\r\n", 1, switch.stderr))


class PciTest(unittest.TestCase):
    def test_buses(self):
        cases = [
            (b"pci", PCI_BUS0 + PCI_BUS2, 0),
            (b"pci 2", PCI_BUS2, 0),
            (b"pci 0", PCI_BUS0, 0),
            (b"pci x", PCI_BUS0 + PCI_BUS2, 0),
            (b"pci 1", b"", 0),
            (b"pci /?", PCI_HELP, 1),
        ]
        results = run([line for line, _, _ in cases])
        shell_lines.check(self, cases, results)

    def test_bus_out_of_range_is_a_syntax_error(self):
        for line in (b"pci 256", b"pci -1"):
            with self.subTest(line=line):
                [result] = run([line])
                self.assertEqual(result, (b"", 1, b"Syntax error.\r\n"))


class UsbTest(unittest.TestCase):
    def test_devices(self):
        usb, reset, other = run([b"usb", b"usb Reset", b"usb list"])
        self.assertEqual(usb, (USB_MOUSE + USB_VENDOR, 0, b""))
        self.assertEqual(reset.output + other.output, b"")
        self.assertEqual((reset.code, other.code), (0, 1))

    def test_bad_descriptors(self):
        device = "[usb.device]\ncontroller = 0\nport = 0\ndevice = 12 01 0002 00 00 00 40 0100 0200 0001 00 00 00 01\n"
        head = (b"\r\n\r\nController: 0, Port: 0\r\nUSB version: 2.00\r\nVendor: 0001\r\nProduct: 0002 1.00\r\n"
                b"Packet size: 64\r\n")
        config = b"\r\n  Configuration: 1\r\n  Bus-powered, 0 mA\r\n"
        cases = [
            ("short interface", "09 02 1100 01 01 00 80 00  08 04 00 00 01 03 01 02", config),
            ("short endpoint", "09 02 1000 01 01 00 80 00  07 05 81 03 08 00 0A", config +
             b"\r\n    Endpoint: 1\r\n    Interrupt IN\r\n    Packet size 8\r\n    Interval 10\r\n"),
            ("endpoint cut", "09 02 0F00 01 01 00 80 00  06 05 81 03 08 00", config),
            ("past the end", "09 02 0C00 01 01 00 80 00  09 04 00", config),
            ("total past the data", "09 02 0002 01 01 00 80 00  09 04 00 00 01 03 01 02 00", config
             + b"\r\n    Interface #: 0\r\n    Alt setting: 0\r\n    Class: 03\r\n    Subclass: 01\r\n"
             b"    Protocol: 02\r\n"),
            ("configuration length 0", "00 02 0900 01 01 00 80 00", config),
            ("too short to show", "09 02 0800 01 01 00 80", b""),
        ]
        for name, configuration, expected in cases:
            with self.subTest(name=name):
                [result] = run([b"usb"], text=device + "configuration = " + configuration + "\n")
                self.assertEqual(result, (head + expected, 0, b""))


class HidTest(unittest.TestCase):
    def test_devices(self):
        [result] = run([b"hid"])
        self.assertEqual(result, (b"HID Device: 102.03\r\nLogitech USB Receiver\r\nVendor: 046D, Product: C52B\r\n"
                                  b"\r\nReport ID: 0\r\nInput: \r\nButton 1\r\nButton 2\r\nX axis\r\n"
                                  b"Report ID: 1\r\nOutput: \r\nLED\r\n\r\n"
                                  b"HID Device: 201.00\r\n\r\nReport ID: 2\r\nFeature: \r\nResolution multiplier\r\n"
                                  b"\r\n", 0, b""))

    def test_none(self):
        [result] = run([b"hid"], fixture="none")
        self.assertEqual(result, (b"", 0, b""))


class ComTest(unittest.TestCase):
    def test_ports(self):
        expected = (b"Com1: IRQ: 4, Base: 03F8, Maxbaud: 115200\r\n"
                    b"Com2: Module: 2, Port: 7\r\n"
                    b"Com3: USB FTDI FT232AM serialport\r\n"
                    b"Com4: USB serialport, Type: 0105\r\n"
                    b"Com5: USB CDC, Vendor: 2341, Product: 0043\r\n"
                    b"Com6: USB serial bus\r\n"
                    b"Com7: Unknown type\r\n")
        for line in (b"com", b"com /x", b"com /?"):
            with self.subTest(line=line):
                [result] = run([line])
                self.assertEqual(result, (expected, 0, b""))

    def test_no_ports(self):
        [result] = run([b"com"], fixture="none")
        self.assertEqual(result, (b"", 0, b""))


INFO = (b"Physical memory map:\r\n"
        b" 00000000_00000000-00000000_0009FBFF\r\n"
        b" 00000000_00100000-00000000_1FFFFFFF\r\n"
        b" 00000001_00000000-00000001_3FFFFFFF\r\n"
        b"32-bit PAE paging\r\n"
        b"Free physical memory: 1.50000 MB\r\n"
        b"Free GDT entries: 8180\r\n"
        b"Free small kernel memory: 0.00000 MB\r\n"
        b"Free big kernel memory: 2.50000 MB\r\n"
        b"2400 MHz Pentium Pro CPU (Intel)\r\n"
        b"Global timer\r\n"
        b"Feature bits: \r\n"
        b"FPU VME DE PSE TSC MSR PAE MCE CX8 APIC SEP MTRR PGE MCA CMOV PAT PSE36 CLFSH DS ACPI MMX FXSR SSE "
        b"SSE2 SS HTT TM PBE \r\n")


class InfoTest(unittest.TestCase):
    def test_report(self):
        info, words, switch, help_text = run([b"info", b"info any words", b"info /x", b"info /?"])
        self.assertEqual((info.output, info.code), (INFO, 0))
        self.assertEqual((words.output, words.code), (INFO, 0))
        self.assertEqual((switch.output, switch.code), (b"", 1))
        self.assertEqual(help_text, (b"Shows system resources\r\n\r\nINFO\r\n", 1, b"Invalid switch. - /x\r\n"))

    def test_processors_and_paging(self):
        cases = [
            ("[cpu]\nvendor = AuthenticAMD\nfamily = 15\nclock = 0\n[memory]\npaging = long\n",
             b"64-bit PAE paging\r\n", b"1586 CPU (AMD)\r\n"),
            ("[cpu]\nvendor = SomeNewChip!\nfamily = 4\nclock = 33\n", b"32-bit paging\r\n",
             b"33 MHz 486 CPU (SomeNewChip!)\r\n"),
            ("[cpu]\nvendor = Geode by NSC\nfamily = 5\nfeatures = 0x40100400\n", b"32-bit paging\r\n",
             b"Pentium CPU (Geode)\r\n"),
        ]
        for text, paging, cpu in cases:
            with self.subTest(text=text):
                [result] = run([b"info"], text=text)
                self.assertIn(b"\r\n" + paging, result.output)
                self.assertIn(b"MB\r\n" + cpu + b"Local timer\r\nFeature bits: \r\n", result.output)
                self.assertTrue(result.output.endswith(b"Feature bits: \r\n\r\n"), result.output)

    def test_empty_map(self):
        [result] = run([b"info"], fixture="none")
        self.assertTrue(result.output.startswith(b"Physical memory map:\r\n32-bit paging\r\n"), result.output)


class HostTest(unittest.TestCase):
    """Every listing on this machine's own hardware ends well."""

    def test_host_listings(self):
        lines = [b"acpi", b"dev", b"pci", b"usb", b"hid", b"com", b"info"]
        with vornrun.Machine() as machine:
            results = shell_lines.run(machine, lines, timeout=120)
        for line, result in zip(lines, results):
            with self.subTest(line=line):
                self.assertEqual(result.code, 0)
        self.assertTrue(results[-1].output.startswith(b"Physical memory map:\r\n"))
        self.assertEqual(results[0].stderr, b"")


if __name__ == "__main__":
    unittest.main()
