"""CRASH and SYSINFO through the shell, on crash records and system images
built at their documented offsets."""
import os
import unittest

import shell_lines
import system_records as records
import vornrun

NOON = 1706702400  # 2024-01-31 12:00:00 UTC


def crash_machine(cores):
    """A machine whose crash log, c:\\crash, holds these records (processor
    index -> bytes)."""
    machine = vornrun.Machine()
    machine.keys["crashlog"] = machine.path("c", "crash")
    for index, data in cores.items():
        machine.write("c", "crash/cpu%d" % index, data)
    return machine


def first_core():
    record = records.CrashRecord().processor_id(0x0101).nesting(2)
    for slot, value in ((records.EIP, 0xFFFFFFFF00401000), (records.EFLAGS, 0x3200), (records.EAX, 1),
                        (records.EBX, 2), (records.ECX, 3), (records.EDX, 4), (records.ESI, 5), (records.EDI, 6),
                        (records.EBP, 7), (records.ESP, 0xFE8)):
        record.register(slot, value)
    for index, value in ((2, 0x80000011), (3, 0x1234), (4, 0x100000), (5, 0x10)):
        record.word(index, value)
    record.descriptor(records.CS, 0x08, 0x9A, 0, 0xFFFFF)
    record.descriptor(records.SS, 0x10, 0x92, 0x1000, 0xFFF)
    record.descriptor(records.DS, 0x18, 0x12, 5, 6)  # not present
    record.descriptor(records.ES, 0x20, 0x88, 1, 2)  # present, type 8
    record.descriptor(records.TR, 0x28, 0x8B, 0x5000, 0x67)
    record.descriptor(records.GDT, 0, 0, 0xC0001000, 0x7FF)
    record.descriptor(records.IDT, 0, 0, 0xC0002000, 0x7FF)
    record.thread_count(2)
    record.thread(0, 1, 5, 1, 0x0101, 0, b"main")
    record.thread(1, 2, -1, 3, 2, 3, b"N" * 32)
    record.stack(0xFE8, b"".join(bytes([k, 0x0A]) for k in range(12)))
    record.event(3, records.kernel_time(NOON, 1472896), 2, 0x10, 0xABCD)  # 12:00:01,234 567
    record.event(0, records.kernel_time(NOON), 1, 0x11, 0x1)
    return record.bytes()


FIRST_CORE = [
    b"Core=0 (0101)", b"CS:EIP=0008:00401000", b"SS:ESP=0010:00000FE8",
    b"EAX=00000001 EBX=00000002 ECX=00000003 EDX=00000004", b"ESI=00000005 EDI=00000006 EBP=00000007",
    b"NC NZ EI PR PM IOPL=3",
    b"CS=0008 00000000 (000FFFFF) Code/read", b"DS=0000", b"ES=0020 00000001 (00000002) Invalid", b"FS=0000",
    b"GS=0000", b"SS=0010 00001000 (00000FFF) Read/write, up", b"LDT=0000",
    b"GDT=C0001000 (000007FF) ", b"IDT=C0002000 (000007FF) ",
    b"CR0=80000011 CR2=00001234 CR3=00100000 CR4=00000010", b"NEST=2",
    b"TR=0028 00005000 (00000067) TSS 32, busy",
    b"0001 PRIO=5 main Running",
    b"0002 PRIO=-1 CORE=0002 WCORE=0003 " + b"N" * 32 + b" Ready",
    b"0010:0FF0 0A04 0A05 0A06 0A07 0A08 0A09 0A0A 0A0B",
    b"0010:0FE0 " + b"     " * 4 + b"0A00 0A01 0A02 0A03",
    b"",
]

EMPTY_CORE = [
    b"Core=1 (0202)", b"CS:EIP=0000:00000000", b"SS:ESP=0000:00000000",
    b"EAX=00000000 EBX=00000000 ECX=00000000 EDX=00000000", b"ESI=00000000 EDI=00000000 EBP=00000000",
    b"NC NZ DI PR PM IOPL=0", b"CS=0000", b"DS=0000", b"ES=0000", b"FS=0000", b"GS=0000", b"SS=0000",
    b"LDT=0000", b"GDT=00000000 (00000000) ", b"IDT=00000000 (00000000) ",
    b"CR0=00000000 CR2=00000000 CR3=00000000 CR4=00000000", b"NEST=0", b"TR=0000", b"",
]

EVENTS = [
    b"2024-01-31 12.00.00,000 000 CORE=0 TYPE=1 PROC=0011 DATA=00000001",
    b"2024-01-31 12.00.00,000 000 CORE=1 TYPE=7 PROC=0000 DATA=FFFFFFFF",
    b"2024-01-31 12.00.01,234 567 CORE=0 TYPE=2 PROC=0010 DATA=0000ABCD",
    b"",
]


def lines(*blocks):
    return b"".join(line + b"\r\n" for block in blocks for line in block)


class CrashTest(unittest.TestCase):
    def test_listing(self):
        second = records.CrashRecord().processor_id(0x0202).event(511, records.kernel_time(NOON), 7, 0, 0xFFFFFFFF)
        with crash_machine({0: first_core(), 1: second.bytes()}) as machine:
            listing = lines(FIRST_CORE, EMPTY_CORE, EVENTS)
            cases = [(b"CRASH", listing, 0), (b"CRASH /? extra", listing, 0)]
            shell_lines.check(self, cases, shell_lines.run(machine, [line for line, _, _ in cases]))

    def test_record_gone_after_start(self):
        with crash_machine({3: records.CrashRecord().bytes()}) as machine:
            results = shell_lines.run(machine, [b"DEL c:\\crash\\cpu3", b"CRASH"])
        self.assertEqual((results[1].output, results[1].code), (b"\r\n", 0))

    def test_no_crash_log_no_command(self):
        with vornrun.Machine() as machine:
            results = shell_lines.run(machine, [b"CRASH", b"?"])
        self.assertEqual((results[0].output, results[0].code), (b"Bad command or filename - \"CRASH\".\r\n", 1))
        self.assertIn(b"COPY", results[1].output)
        self.assertNotIn(b"CRASH", results[1].output)


KERNEL = records.image_record(0, b"\x10\x00code")
SET_PATH = records.image_record(8, b"PATH=a:\\bin\x00")


class SysinfoTest(unittest.TestCase):
    def test_image_files(self):
        images = {
            "boot.img": KERNEL + SET_PATH + records.terminator(),
            "other.img": records.image_record(9, b"c:\\\x00"),
            "bad.img": b"XXXX" + KERNEL[4:] + SET_PATH,
        }
        cases = [
            (b"SYSINFO boot.img", b"Kernel\r\nSet PATH=a:\\bin\r\n", 0),
            (b"SYSINFO boot.img other.img", b"Kernel\r\nSet PATH=a:\\bin\r\n", 0),
            (b"SYSINFO missing.img", b"", 0),
            (b"SYSINFO bad.img", b"", 0),
            (b"SYSINFO /x boot.img", b"", 1),
            (b"SYSINFO /?",
             b"Shows contents of VORN image file, or running configuration\r\n\r\nSYSINFO <image file base>\r\n", 1),
        ]
        with vornrun.Machine() as machine:
            for name, data in images.items():
                machine.write("c", name, data)
            results = shell_lines.run(machine, [line for line, _, _ in cases])
        shell_lines.check(self, cases, results)
        self.assertEqual(results[0].stderr, b"Invalid switch. - /x\r\n")

    def test_running_system(self):
        with vornrun.Machine() as machine:
            machine.keys["image.0"] = machine.write("c", "sys0.img", KERNEL + records.image_record(7, b"shell.exe\x00"))
            machine.keys["image.1"] = machine.write("c", "sys1.img", records.image_record(0, b"\x00\x00other") + SET_PATH)
            results = shell_lines.run(machine, [b"SYSINFO"])
        self.assertEqual((results[0].output, results[0].code), (b"Kernel\r\nRun shell.exe\r\nSet PATH=a:\\bin\r\n", 0))


if __name__ == "__main__":
    unittest.main()
