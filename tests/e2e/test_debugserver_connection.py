"""debugserver's framing, dropped clients, the log file, attaching, and the
Files service."""
import os
import re
import socket
import struct
import subprocess
import time
import unittest

import trap_client as tc
import vornrun


def processes_running(host_path):
    """Pids of live (not zombie) processes whose program is `host_path`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) != host_path:
                continue
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z":
            pids.append(int(entry))
    return pids


def any_process(host_path):
    """Pids of every process of `host_path`, zombies too."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == host_path:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


class ServerCase(unittest.TestCase):
    log = None

    def setUp(self):
        self.machine = vornrun.Machine()
        self.addCleanup(self.machine.close)
        self.prepare()
        self.server = tc.DebugServer(self.machine, log=self.log)
        self.addCleanup(self.server.stop)

    def prepare(self):
        """Sets the machine up before the server starts."""

    def connect(self):
        client = self.server.connect()
        self.addCleanup(client.close)
        return client


class FramingTest(ServerCase):
    def test_split_zero_oversize_truncated_and_no_reply(self):
        client = self.connect()
        connect = bytes([tc.CONNECT, 18, 0, 0])
        message = struct.pack("<H", len(connect)) + connect
        # The length and the body arrive in pieces.
        for byte in message:
            client.send_raw(bytes([byte]))
            time.sleep(0.02)
        self.assertEqual(client.reply(), b"\x00\x04\x00")
        cases = [
            ("zero length", b"\x00\x00", b""),
            ("oversize is drained", struct.pack("<H", 2000) + b"\x00" * 2000, None),
            ("no-reply bit", bytes([4, 0, tc.CONNECT | tc.NO_REPLY, 18, 0, 0]), None),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                client.send_raw(data)
                if expected is not None:
                    self.assertEqual(client.reply(), expected)
                # The connection still answers what follows.
                self.assertEqual(client.request(tc.CONNECT, bytes([16])), b"\x00\x00Illegal version\0")
        # A body shorter than announced is dropped after a second, without reply.
        client.send_raw(struct.pack("<H", 5) + b"\x00\x12\x00")
        time.sleep(1.5)
        self.assertEqual(client.request(tc.CONNECT, bytes([17])), b"\x00\x04\x00")

    def test_numbering_is_fixed_by_machine_data(self):
        cases = [(tc.MACHINE_DATA, 13, 14), (38, 18, 13)]
        for machine_code, go_code, other_code in cases:
            with self.subTest(machine_code):
                client = self.connect()
                self.assertEqual(client.request(9, struct.pack("<IHH", 0, 0, 4)), b"")  # not yet known
                self.assertEqual(len(client.machine_data(code=machine_code)), 9)
                # Go without a program: zeros and 0x20 in 14 bytes.
                self.assertEqual(client.request(go_code), b"\0" * 12 + b"\x20\x00")
                self.assertEqual(client.request(other_code), b"" if machine_code == 38 else b"\0" * 12 + b"\x20\x00")
                self.assertEqual(client.request(40), b"")
                client.close()

    def test_reply_texts_and_bounds(self):
        client = self.connect()
        client.handshake()
        self.assertEqual(client.request(tc.SPLIT_CMD, b"prog arg\0"), struct.pack("<HH", 4, 5))
        self.assertEqual(client.request(tc.SPLIT_CMD, b"prog/x\0"), struct.pack("<HH", 4, 4))
        self.assertEqual(client.request(tc.ERROR_TEXT, struct.pack("<I", 2)), b"File not found\0")
        self.assertEqual(client.request(tc.GET_SYS_CONFIG)[:2], b"\x3f\x0f")
        # A program name longer than its buffer is cut, never overrun.
        error = client.load_prog("x" * 900)[0]
        self.assertEqual(error, 1)


class DropTest(ServerCase):
    def test_dropped_client_ends_the_debuggee(self):
        target = tc.install_target(self.machine, "spinner")
        cases = [("stopped", False), ("running", True)]
        for name, running in cases:
            with self.subTest(name):
                client = self.server.connect()
                client.handshake()
                self.assertEqual(client.load_prog("c:\\bin\\spinner")[0], 0)
                self.assertEqual(len(processes_running(os.path.realpath(target))), 1)
                if running:
                    client.send(bytes([tc.GO]))
                    time.sleep(0.3)
                client.close()
                # Killed and reaped: not even a zombie is left.
                self.assertTrue(tc.wait_until(lambda: not any_process(os.path.realpath(target)), 10),
                                self.server.console())


class AttachTest(ServerCase):
    def test_attach_by_exact_name_and_detach_on_kill(self):
        spinner = tc.install_target(self.machine, "spinner")
        tc.install_target(self.machine, "hello", "spin")
        running = subprocess.Popen([spinner], cwd=self.machine.path("c"), stdin=subprocess.DEVNULL)
        self.addCleanup(running.wait)
        self.addCleanup(running.kill)
        symbols = tc.target_symbols("spinner")
        client = self.connect()
        client.handshake()
        # "spin" is no prefix match of the running spinner.exe: hello runs.
        self.assertEqual(client.load_prog("c:\\bin\\spin")[0], 0)
        self.assertTrue(client.go().conditions & tc.COND_TERMINATE)
        self.assertNotIn("Attach to process", self.server.console())

        self.assertEqual(client.load_prog("c:\\bin\\SPINNER")[0], 0)
        self.assertIn("Attach to process", self.server.console())
        spins = client.read_mem(symbols["spins"], 4)
        self.assertEqual(len(spins), 4)
        client.set_break(symbols["_start"] + 1)  # a byte it never runs
        # Let go while it runs.
        asynch = client.service("Asynch")
        self.assertEqual(struct.unpack_from("<H", client.perform(asynch, 0), 12)[0], tc.COND_RUNNING)
        self.assertEqual(client.kill(), 0)

        def tracer():
            with open("/proc/%d/status" % running.pid) as f:
                return re.search(r"TracerPid:\t(\d+)", f.read()).group(1)

        # Let go: still running, untraced, its code as it was.
        self.assertTrue(tc.wait_until(lambda: tracer() == "0"))
        self.assertIsNone(running.poll())
        with open("/proc/%d/mem" % running.pid, "rb", buffering=0) as mem:
            mem.seek(symbols["_start"] + 1)
            self.assertNotEqual(mem.read(1), b"\xcc")
            mem.seek(symbols["spins"])
            before = mem.read(4)
            self.assertTrue(tc.wait_until(lambda: (mem.seek(symbols["spins"]), mem.read(4))[1] != before))

    def test_stop_while_running_asynchronously(self):
        tc.install_target(self.machine, "spinner")
        client = self.connect()
        client.handshake()
        self.assertEqual(client.load_prog("c:\\bin\\spinner")[0], 0)
        asynch = client.service("Asynch")
        self.assertNotEqual(asynch, 0)
        stop = tc.Stop(*struct.unpack("<IHIHH", client.perform(asynch, 0)))
        self.assertEqual(stop.conditions, tc.COND_RUNNING)
        stop = tc.Stop(*struct.unpack("<IHIHH", client.perform(asynch, 2)))
        self.assertEqual(stop.conditions, tc.COND_RUNNING)
        self.assertEqual(client.kill(), 0)


class FilesTest(ServerCase):
    def test_files_below_the_drive_only(self):
        self.machine.write("c", "data/file.txt", b"x" * 100)
        client = self.connect()
        client.handshake()
        files = client.service("Files")
        self.assertNotEqual(files, 0)
        self.assertNotEqual(client.service("Files"), files)
        self.assertEqual(client.service("Nothing"), 0)
        self.assertEqual(client.perform(files, 0), b".\\/:\r\n")
        error, handle = struct.unpack("<II", client.perform(files, 1, b"\0c:\\data\\file.txt\0"))
        self.assertEqual(error, 0)
        self.assertEqual(client.perform(files, 2, struct.pack("<IBI", handle, 2, 0)), struct.pack("<II", 0, 100))
        self.assertEqual(client.perform(files, 2, struct.pack("<IBI", handle, 7, 0)), struct.pack("<I", 4))
        client.perform(files, 2, struct.pack("<IBI", handle, 0, 90))
        self.assertEqual(client.perform(files, 3, struct.pack("<IH", handle, 50)), b"\0\0\0\0" + b"x" * 10)
        outside = ["c:\\..\\..\\..\\..\\etc\\passwd", "/etc/passwd", "q:\\etc\\passwd"]
        for path in outside:
            with self.subTest(path):
                reply = client.perform(files, 1, b"\0" + path.encode() + b"\0")
                self.assertEqual(reply, struct.pack("<II", 2, 0))
        # Handles the service did not open are not read.
        for other in (handle + 1, 1, 2):
            with self.subTest(handle=other):
                self.assertEqual(client.perform(files, 3, struct.pack("<IH", other, 10)), b"\0\0\0\0")
        self.assertEqual(client.perform(files, 6, struct.pack("<I", handle)), b"\0\0\0\0")
        self.assertEqual(client.perform(files, 3, struct.pack("<IH", handle, 10)), b"\0\0\0\0")
        self.assertEqual(client.perform(files, 99), b"")


class LogFileTest(ServerCase):
    log = "C:\\Logs\\WD.LOG"

    def prepare(self):
        os.mkdir(self.machine.path("c", "logs"))

    def test_lines_have_time_stamps(self):
        client = self.connect()
        client.handshake()
        client.request(9, b"")  # known numbering: ReadMem without a program
        client.close()
        path = self.machine.path("c", "logs/wd.log")

        def logged():
            if not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                return b"Stop debugger" in f.read()

        self.assertTrue(tc.wait_until(logged))
        with open(path, "rb") as f:
            lines = f.read().decode().split("\r\n")
        stamp = re.compile(r"^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d,\d{3} \d{3} ")
        self.assertEqual(lines[-1], "")
        for line in lines[:-1]:
            self.assertRegex(line, stamp)
        # The fixture's probe connection logs too, so only the texts are checked.
        texts = [stamp.sub("", line) for line in lines[:-1]]
        for text in ("Socket closed", "Stop debugger"):
            self.assertIn(text, texts)


if __name__ == "__main__":
    unittest.main()
