"""INITFD, INITHD, MKPART, RMPART, PART, SYNCPART, MOUNT and FD2FILE on disc
and floppy images in temporary folders, checked byte by byte and with the
Linux tools (partx, sfdisk, sgdisk, fsck.fat, mtools)."""
import os
import struct
import unittest

from disc_tools import (FLOPPY, MB, DiscMachine, data_partitions, fsck_fat, mdir, outputs, partx, read_sector,
                        sgdisk_problems, tool)

MISSING = b"Required parameter missing.\r\n"
SYNTAX = b"Syntax error.\r\n"
CANNOT = b"Unable to create partition. Invalid size of filesystem name\r\n"

MBR_PART = (b"\r\nDisc 0, disc0.img\r\n"
            b"MBR: 0000_00064000 BIOS sectors / cyl 003F, heads 00FF\r\n"
            b"  DRV TYPE    SECTORS       FILESYS         TOTAL SIZE          FREE SIZE\r\n"
            b"0: -- 06 0000003F-0000A03E    FAT16          20.000 MB\r\n"
            b"1: -- 0B 0000A03F-0001E03E    FAT32          40.000 MB\r\n"
            b"2: -- 01 0001E040-0002083F    FAT12           5.000 MB\r\n"
            b"3: -- 06 00020840-0002A83F    FAT16          20.000 MB\r\n"
            b"4: -- -- 0002A840-00063FFF     Free         114.969 MB\r\n")

MBR_TABLES = (b"\r\nDisc 0, disc0.img\r\n"
              b"00000000-00063FFF         200.000 MB\r\n"
              b"  DRV TYPE    SECTORS       FILESYS         TOTAL SIZE          FREE SIZE\r\n"
              b"0: -- 06 0000003F-0000A03E    FAT16          20.000 MB\r\n"
              b"1: -- 0B 0000A03F-0001E03E    FAT32          40.000 MB\r\n"
              b"2: -- 0F 0001E03F-00063FFF    Table         139.969 MB\r\n"
              b"3: -- No entry\r\n"
              b"0001E03F-00063FFF         139.969 MB\r\n"
              b"  DRV TYPE    SECTORS       FILESYS         TOTAL SIZE          FREE SIZE\r\n"
              b"0: -- 01 0001E040-0002083F    FAT12           5.000 MB\r\n"
              b"1: -- 06 00020840-0002A83F    FAT16          20.000 MB\r\n"
              b"2: -- No entry\r\n"
              b"3: -- No entry\r\n")


def help_line(text):
    return text.encode() + b"\r\n"


class DiscCommandTest(unittest.TestCase):
    def setUp(self):
        self.machine = DiscMachine()
        self.addCleanup(self.machine.close)

    def run_lines(self, lines, timeout=120):
        result = self.machine.shell(lines, timeout=timeout)
        found = outputs(result)
        self.assertEqual(len(found), len(lines), result.stdout)
        return found, result.stderr

    def test_help_texts(self):
        cases = {
            "INITFD": b"Init floppy and write VORN bootloader\r\n\r\nINITFD [disc]\r\n"
                      b"  disc          Floppy disc number (0 is first drive)\r\n",
            "INITHD": help_line("Init harddrive partition table and write VORN bootloader"),
            "MKPART": help_line("Make harddrive partition"),
            "RMPART": help_line("Remove harddrive partition"),
            "PART": help_line("Show harddrive partition information"),
            "SYNCPART": b"Sync harddrive partition\r\n\r\nSYNCPART disc\r\n  disc            Disc number\r\n",
            "MOUNT": help_line("Mount a file containing a file system onto a drive"),
            "FD2FILE": help_line("Copy floppy disc raw data to a file"),
        }
        found, _ = self.run_lines(["%s /?" % name for name in cases])
        for (name, expected), (output, code) in zip(cases.items(), found):
            with self.subTest(name=name):
                self.assertTrue(output.startswith(expected), output)
                self.assertEqual(code, 1)

    def test_refusals(self):
        self.machine.add_disc(0, 20 * MB)
        self.machine.add_floppy(0)
        self.machine.write("c", "fs.img", b"\0" * 4096)
        cases = [
            # line, standard output, standard error, result
            ("MKPART 0 FAT16", MISSING, b"", 1),
            ("MKPART x FAT16 10", b"", SYNTAX, 1),
            ("MKPART 0 FAT16 many", b"", SYNTAX, 1),
            ("MKPART 0 FAT16 0", CANNOT, b"", 1),
            ("MKPART 0 FAT16 -5", CANNOT, b"", 1),
            ("MKPART 0 FAT16 99999999999", CANNOT, b"", 1),
            ("MKPART 0 FAT16 2097152", CANNOT, b"", 1),
            ("MKPART 0 fat16 10", CANNOT, b"", 1),
            ("MKPART 0 NTFS 10", CANNOT, b"", 1),
            ("MKPART 7 FAT16 10", b"", b"", 1),
            ("RMPART 0", MISSING, b"", 1),
            ("RMPART 0 x", b"", SYNTAX, 1),
            ("RMPART 0 9", b"Partition 9 not found or invalid\r\n", b"", 1),
            ("RMPART 0 0", b"Partition 0 not found or invalid\r\n", b"", 1),  # a free area
            ("PART 5", b"Disc 5 not found\r\n", b"", 1),
            ("PART x", b"", SYNTAX, 1),
            ("PART /Q", b"", b"Invalid switch. - /Q\r\n", 1),
            ("SYNCPART", MISSING, b"", 1),
            ("SYNCPART x", b"", SYNTAX, 1),
            ("SYNCPART 0", b"", b"", 0),
            ("MOUNT c: c:\\fs.img", MISSING, b"", 1),
            ("MOUNT /D cd c:\\fs.img", b"", SYNTAX, 1),
            ("MOUNT /D 1: c:\\fs.img", b"", SYNTAX, 1),
            ("MOUNT /D z: c:\\fs.img", b"", SYNTAX, 1),
            ("MOUNT /D c: c:\\fs.img", b'Bad command or filename - "c:\\fs.img".\r\n', b"", 1),
            # The hosted kernel reads no file system out of a file.
            ("MOUNT f /D c:\\fs.img", b'Bad command or filename - "c:\\fs.img".\r\n', b"", 1),
            ("FD2FILE 0", MISSING, b"", 1),
            ("FD2FILE x c:\\out.img", b"", SYNTAX, 1),
            ("FD2FILE 1 c:\\out.img", b"Disc 1 not found\r\n", b"", 1),
            ("FD2FILE 0 c:\\no\\such\\out.img", b"File not found. - 'c:\\no\\such\\out.img'\r\n", b"", 1),
            ("INITFD", b"", SYNTAX, 1),
            ("INITFD 1", b"Disc 1 not found\r\n", b"", 1),
            ("INITFD /F c:\\no\\such\\fd.img", b"File not found. - 'c:\\no\\such\\fd.img'\r\n", b"", 1),
            ("INITHD", b"", SYNTAX, 1),
            ("INITHD 9", b"Disc 9 not found\r\n", b"", 1),
            ("INITHD /D 0 1", b"Disc 0 holds no VORN boot sector\r\n", b"", 1),
            ("INITHD /D 9 1", b"", SYNTAX, 1),
        ]
        for line, stdout, stderr, code in cases:
            with self.subTest(line=line):
                found, error = self.run_lines([line])
                self.assertEqual(found[0], (stdout, code))
                self.assertEqual(error, stderr)
        self.assertEqual(read_sector(self.machine.keys["disc.0"], 0), bytes(512))
        self.assertFalse(self.machine.exists("c", "out.img"))

    def test_mbr_partitions(self):
        image = self.machine.add_disc(0, 200 * MB)
        lines = ["MKPART 0 FAT16 20", "MKPART 0 FAT32 40", "MKPART 0 FAT12 5"]
        found, _ = self.run_lines(lines)
        self.assertEqual(found, [(b"", 0)] * 3)
        # Three partitions: sfdisk takes the table as sound.
        code, out = tool(["sfdisk", "--verify", image])
        self.assertEqual(code, 0, out)
        found, _ = self.run_lines(["MKPART 0 FAT16 20", "PART", "PART /D 0"])
        self.assertEqual(found, [(b"", 0), (MBR_PART, 0), (MBR_TABLES, 0)])
        self.assertEqual(data_partitions(image), [(63, 40960, "0x6"), (41023, 81920, "0xb"), (122944, 10240, "0x1"),
                                                  (133184, 40960, "0x6")])
        for start, count, _ in data_partitions(image):
            with self.subTest(start=start):
                code, out = fsck_fat(image, start, count)
                self.assertEqual(code, 0, out)
                code, out = mdir(image, start)
                self.assertEqual(code, 0, out)
        self.assertEqual(read_sector(image, 0)[446], 0x80)  # the first partition boots

    def test_removal_keeps_the_other_partitions(self):
        image = self.machine.add_disc(0, 200 * MB)
        found, _ = self.run_lines(["MKPART 0 FAT16 20"] * 4 + ["RMPART /Y 0 2", "MKPART 0 FAT16 10"])
        self.assertEqual([code for _, code in found], [0] * 6)
        # The new partition lies behind the nested table's own sector.
        self.assertEqual(data_partitions(image), [(63, 40960, "0x6"), (41023, 40960, "0x6"), (81984, 20480, "0x6"),
                                                  (122944, 40960, "0x6")])
        for start, count, _ in data_partitions(image):
            self.assertEqual(fsck_fat(image, start, count)[0], 0)
        before = partx(image)
        found, _ = self.run_lines([("RMPART 0 1", "n"), ("RMPART 0 1", "x\r")])
        question = b"Removing partition 1 on disc 0\r\nSize: 20.000 MB\r\nDelete (Yes/No) ? "
        self.assertEqual(found[0], (question + b"n\r\n", 1))
        self.assertEqual(found[1], (question + b"x\x08 \x08\r\n", 1))  # X is erased, Enter answers no
        self.assertEqual(partx(image), before)
        found, _ = self.run_lines([("RMPART 0 1", "Y")])
        self.assertEqual(found[0], (question + b"Y\r\n", 0))
        self.assertEqual(len(partx(image)), len(before) - 1)

    def test_gpt_disc(self):
        image = self.machine.add_disc(0, 400 * MB)
        found, _ = self.run_lines(["INITHD /U 0", "MKPART 0 FAT32 100", "MKPART 0 EXT4 1", "MKPART 0 EFI 40",
                                   "PART 0"])
        self.assertEqual([code for _, code in found], [0] * 5)
        self.assertEqual(found[4][0],
                         b"\r\nDisc 0, disc0.img\r\n"
                         b"GPT: 0000_000C8000 sectors\r\n"
                         b"  DRV           SECTORS            FILESYS        SIZE GUID\r\n"
                         b"0: -- 0000_00000022-0000_00032022     VORN      100 MB Basic Data\r\n"
                         b"1: -- 0000_00032023-0000_00032823  UNKNOWN        1 MB Linux Ext\r\n"
                         b"2: -- 0000_00032824-0000_00046824     VORN       40 MB EFI System\r\n"
                         b"-: -- 0000_00046825-0000_000C7FDE     Free      258 MB \r\n")
        self.assertEqual(sgdisk_problems(image), "")
        self.assertEqual(fsck_fat(image, 34, 204801)[0], 0)
        self.assertEqual(mdir(image, 0x32824)[0], 0)
        found, _ = self.run_lines(["RMPART /Y 0 1", "PART 0"])
        self.assertIn(b"1: -- 0000_00032824-0000_00046824", found[1][0])
        self.assertIn(b"-: -- 0000_00032023-0000_00032823     Free        1 MB \r\n", found[1][0])
        self.assertEqual(sgdisk_problems(image), "")

    def test_inithd_on_mbr_discs(self):
        image = self.machine.add_disc(0, 100 * MB)
        found, _ = self.run_lines(["MKPART 0 FAT16 20", "INITHD /R 0"])
        self.assertEqual(found, [(b"", 0), (b"", 0)])
        self.assertEqual(data_partitions(image), [(63, 40960, "0x6")])
        boot = read_sector(image, 0)
        self.assertEqual(boot[:11], b"\xEB\x3C\x90Vorn    ")
        loader_sectors = struct.unpack_from("<H", boot, 28)[0]
        self.assertEqual(struct.unpack_from("<H", boot, 14)[0], loader_sectors)  # reserved = hidden = loader
        self.assertEqual(boot[13], 1)                                            # /R: the normal boot
        self.assertEqual(boot[21], 0xF0)
        self.assertEqual(struct.unpack_from("<I", boot, 32)[0], 100 * MB)
        self.assertEqual(boot[36], 0x80)
        self.assertEqual(boot[54:62], b"VORN    ")
        self.assertEqual(boot[510:], b"\x55\xAA")
        self.assertIn(b"MBR loader", read_sector(image, 1, loader_sectors))

        # /D changes only the drive number.
        found, _ = self.run_lines(["INITHD /D 0 1"])
        self.assertEqual(found, [(b"", 0)])
        after = read_sector(image, 0)
        self.assertEqual(after[36], 0x81)
        self.assertEqual(after[:36] + after[37:], boot[:36] + boot[37:])

        # /R /I: the table is cleared, /I wins over /R.
        found, _ = self.run_lines(["INITHD /R /I 0"])
        self.assertEqual(found, [(b"", 0)])
        boot = read_sector(image, 0)
        self.assertEqual((boot[13], boot[21]), (0, 0xF1))
        self.assertEqual(partx(image), [])

    def test_inithd_needs_room_before_the_first_partition(self):
        image = self.machine.add_disc(0, 100 * MB)
        table = bytearray(512)
        table[446 + 4] = 6
        struct.pack_into("<II", table, 446 + 8, 1, 10000)
        table[510:] = b"\x55\xAA"
        with open(image, "r+b") as f:
            f.write(table)
        found, _ = self.run_lines(["INITHD 0"])
        self.assertEqual(found, [(b"Not enough free sectors at the begining of disc 0\r\n", 1)])
        self.assertEqual(read_sector(image, 0), bytes(table))
        self.assertEqual(read_sector(image, 1), bytes(512))

    def test_inithd_gpt_forms(self):
        image = self.machine.add_disc(0, 100 * MB)
        found, _ = self.run_lines(["INITHD /G /U 0"])  # /G before /U
        self.assertEqual(found, [(b"", 0)])
        self.assertEqual(sgdisk_problems(image), "")
        boot = read_sector(image, 0)
        self.assertEqual(boot[:11], b"\xEB\x3C\x90Vorn    ")
        self.assertEqual(boot[446:462], b"\x00\x00\x00\x00\xEE\x00\x00\x00\x01\x00\x00\x00"
                         + struct.pack("<I", 100 * MB - 1))
        self.assertIn(b"GPT loader", read_sector(image, 34, 16))
        self.assertEqual(struct.unpack_from("<Q", read_sector(image, 1), 40)[0], 50)  # behind the loader

        # More than 2^32 sectors: the 32-bit counts read 0xFFFFFFFF.
        huge = self.machine.add_disc(1, 0x100000800)
        found, _ = self.run_lines(["INITHD /G 1"])
        self.assertEqual(found, [(b"", 0)])
        boot = read_sector(huge, 0)
        self.assertEqual(struct.unpack_from("<I", boot, 446 + 12)[0], 0xFFFFFFFF)
        self.assertEqual(struct.unpack_from("<I", boot, 32)[0], 0xFFFFFFFF)
        self.assertEqual(os.path.getsize(huge), 0x100000800 * 512)

        self.machine.add_disc(2, 60)
        found, _ = self.run_lines(["INITHD /U 2", "INITHD /G 2"])
        self.assertEqual(found, [(b"Disc 2 is too small for a GPT partition table\r\n", 1)] * 2)

    def test_floppies(self):
        floppy = self.machine.add_floppy(0)
        found, _ = self.run_lines(["INITFD /F c:\\fd.img", "INITFD 0", "FD2FILE 0 c:\\copy.img"], timeout=180)
        self.assertEqual(found, [(b"", 0), (b"", 0), (b"Floppy => c:\\copy.img\r\n", 0)])
        start = self.machine.read("c", "fd.img")
        boot = start[:512]
        loader_sectors = struct.unpack_from("<H", boot, 14)[0] - 1
        self.assertEqual(len(start), 512 * (1 + loader_sectors))  # no file system
        self.assertEqual((boot[13], struct.unpack_from("<I", boot, 28)[0]), (0, loader_sectors + 1))
        self.assertIn(b"floppy loader", start[512:])
        self.assertEqual(fsck_fat(floppy, 0, FLOPPY)[0], 0)
        self.assertEqual(mdir(floppy)[0], 0)
        with open(floppy, "rb") as f:
            self.assertEqual(self.machine.read("c", "copy.img"), f.read())

    def test_lists_that_overflow_and_tables_that_loop(self):
        image = self.machine.add_disc(0, 200000)

        def table(sector, entries):
            data = bytearray(512)
            for slot, (kind, start, count) in enumerate(entries):
                data[446 + 16 * slot + 4] = kind
                struct.pack_into("<II", data, 446 + 16 * slot + 8, start, count)
            data[510:] = b"\x55\xAA"
            with open(image, "r+b") as f:
                f.seek(sector * 512)
                f.write(data)

        # 150 nested tables of two partitions each: more than the 100 a list holds.
        table(0, [(0x0F, 1000, 190000)])
        for i in range(150):
            table(1000 + 1000 * i, [(6, 1, 100), (6, 200, 100), (0x0F, 1000 * (i + 1), 1000)])
        full = b"Disc 0 holds more partitions than the 100 that can be listed\r\n"
        found, _ = self.run_lines(["PART 0", "MKPART 0 FAT12 1"])
        self.assertTrue(found[0][0].endswith(full), found[0][0][-200:])
        self.assertEqual(found[0][0].count(b" -- 06 "), 100)
        self.assertEqual(found[1], (full + CANNOT, 1))

        # A nested table that links back to itself is read once.
        table(1000, [(6, 1, 100), (0x0F, 0, 1000)])
        found, _ = self.run_lines(["PART 0"])
        self.assertEqual(found[0][1], 0)
        self.assertEqual(found[0][0].count(b" -- 06 "), 1)

    def test_images_never_grow(self):
        disc = self.machine.add_disc(0, 100)
        floppy = self.machine.add_floppy(0, 100)
        found, _ = self.run_lines(["INITFD 0", "FD2FILE 0 c:\\copy.img", "INITHD 0", "MKPART 0 FAT12 1"],
                                  timeout=180)
        self.assertEqual(found[0], (b"Disc 0: no file system could be laid out: No such device or address\r\n", 1))
        self.assertEqual(found[1], (b"Sector 100 of disc 0 could not be read: No such device or address\r\n", 1))
        self.assertEqual(found[3], (CANNOT, 1))
        self.assertFalse(self.machine.exists("c", "copy.img"))
        self.assertEqual(os.path.getsize(disc), 100 * 512)
        self.assertEqual(os.path.getsize(floppy), 100 * 512)


if __name__ == "__main__":
    unittest.main()
