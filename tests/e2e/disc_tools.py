"""Disc images for the disc commands' tests, and what the Linux tools and
qemu make of them.

    with DiscMachine() as m:
        image = m.add_disc(0, 200 * MB)
        result = m.shell(["MKPART 0 FAT16 20"])
        partx(image)          # [(start, sectors, type), ...]

Every tool runs bounded in time; qemu is stopped by its pid.
"""
import os
import re
import subprocess
import time

import vornrun

MB = 2048  # 512-byte sectors
FLOPPY = 2880
TOOL_TIMEOUT = 120
BOOT_TIMEOUT = 60


class DiscMachine(vornrun.Machine):
    """A machine with drive c: and disc images in its folder."""

    def add_image(self, key, sectors, name=None):
        path = os.path.join(self.root, name or key.replace(".", "") + ".img")
        with open(path, "wb") as f:
            f.truncate(sectors * 512)
        self.keys[key] = path
        return path

    def add_disc(self, number, sectors):
        return self.add_image("disc.%d" % number, sectors)

    def add_floppy(self, unit, sectors=FLOPPY):
        return self.add_image("floppy.%d" % unit, sectors)

    def shell(self, lines, timeout=120):
        """Runs the lines in the shell, each followed by an ECHO of its
        %ERRORLEVEL%. A line may be a pair (line, keys): the keys that answer
        its question follow it."""
        text = ""
        for line in lines:
            line, keys = line if isinstance(line, tuple) else (line, "")
            text += "%s\r\n%sECHO [%%ERRORLEVEL%%]\r\n" % (line, keys)
        return self.run("command", (text + "EXIT\r\n").encode(), timeout=timeout)


def outputs(result):
    """(output, result code) of each line that DiscMachine.shell ran; the
    line end the shell writes after every command is not part of the output."""
    found = re.findall(rb"c:\\>(?!ECHO )[^\r]*\r\n(.*?)\r\nc:\\>ECHO \[%ERRORLEVEL%\]\r\n\[(\d+)\]\r\n",
                       result.stdout, re.S)
    return [(output, int(code)) for output, code in found]


def tool(command):
    """(exit code, output) of a reference tool."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TOOL_TIMEOUT)
    return done.returncode, done.stdout.decode(errors="replace")


def partx(image):
    """(start, sectors, type) of each partition the kernel's reading finds."""
    code, out = tool(["partx", "--show", "--noheadings", "--output", "START,SECTORS,TYPE", image])
    if code != 0:
        raise AssertionError("partx failed: " + out)
    return [(int(start), int(count), kind) for start, count, kind in (line.split() for line in out.splitlines())]


def data_partitions(image):
    """partx's partitions without the extended ones."""
    return [p for p in partx(image) if p[2] not in ("0x5", "0xf")]


def sgdisk_problems(image):
    """sgdisk -v's words when it finds problems, "" for a sound table."""
    code, out = tool(["sgdisk", "-v", image])
    return "" if code == 0 and "No problems found" in out and "Problem" not in out else out


def fsck_fat(image, first, count):
    """(exit code, output) of fsck.fat -n on a copy of the region."""
    part = image + ".part"
    try:
        code, out = tool(["dd", "if=" + image, "of=" + part, "bs=512", "skip=%d" % first, "count=%d" % count,
                          "conv=sparse", "status=none"])
        return (code, out) if code else tool(["fsck.fat", "-n", part])
    finally:
        if os.path.exists(part):
            os.remove(part)


def mdir(image, first=0):
    """(exit code, output) of mdir on the FAT file system at that sector."""
    return tool(["mdir", "-i", "%s@@%d" % (image, first * 512), "::"])


def read_sector(image, sector, count=1):
    with open(image, "rb") as f:
        f.seek(sector * 512)
        return f.read(count * 512)


def boot(image, floppy, expected):
    """Boots the image in qemu-system-i386 (a floppy, or a hard disc with a
    BIOS geometry of 255 heads of 63 sectors, the hosted default) and
    returns the serial console's text once it holds `expected`, or all it
    got within the time allowed."""
    serial = image + ".serial"
    if floppy:
        drive = ["-drive", "file=%s,if=floppy,format=raw" % image, "-boot", "a"]
    else:
        cylinders = os.path.getsize(image) // 512 // (255 * 63)
        drive = ["-drive", "file=%s,if=none,id=d0,format=raw" % image,
                 "-device", "ide-hd,drive=d0,lcyls=%d,lheads=255,lsecs=63" % cylinders, "-boot", "c"]
    process = subprocess.Popen(["qemu-system-i386", "-display", "none", "-no-reboot", "-monitor", "none",
                                "-serial", "file:" + serial] + drive,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = ""
    try:
        deadline = time.monotonic() + BOOT_TIMEOUT
        while time.monotonic() < deadline and process.poll() is None:
            if os.path.exists(serial):
                with open(serial, "rb") as f:
                    text = f.read().decode(errors="replace")
                if expected in text:
                    break
            time.sleep(0.2)
    finally:
        process.kill()
        process.wait(timeout=30)
    return text
