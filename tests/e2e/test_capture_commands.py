"""CAN, CAPTURE and LON: the state they keep, the log files the kernel writes
(a fixture's traffic), and a network capture of the host's loopback."""
import os
import socket
import struct
import threading
import unittest

import shell_lines
import vornrun

TRAFFIC = "[capture]\ncan = 0102\ncan = 03\nnet = 00112233\nlon = AA55\n"
PCAP_HEADER = bytes.fromhex("D4C3B2A1020004000000000000000000FFFF000001000000")
CAN_ON = b"CAN capture turned ON. Logfile is %s.\r\n"
NET_ON = b"Capture turned ON. Logfile is %s.\r\n"
LON_ON = b"Lon capture turned ON. Logfile is %s.\r\n"


class CaptureTest(unittest.TestCase):
    def setUp(self):
        self.machine = vornrun.Machine(drives=("c", "d", "z"))
        self.machine.keys["hardware"] = self.machine.write("c", "fixture.hw", TRAFFIC)

    def tearDown(self):
        self.machine.close()

    def check(self, cases):
        results = shell_lines.run(self.machine, [line for line, _, _ in cases])
        shell_lines.check(self, cases, results)
        return results

    def test_on_off_and_log_names(self):
        # A longer file from before: the capture empties it first.
        self.machine.write("z", "can.raw", b"stale" * 20)
        self.check([
            (b"can ON", CAN_ON % b"z:\\can.raw", 0),
            (b"capture d:\\Trace.cap", NET_ON % b"d:\\Trace.cap", 0),
            (b"can off", b"Can capture turned OFF.\r\n", 0),
            (b"CAN Off", b"Can capture turned OFF.\r\n", 0),
            (b"capture on", NET_ON % b"d:\\Trace.cap", 0),
            (b"can On", CAN_ON % b"z:\\can.raw", 0),
            (b"can on", CAN_ON % b"z:\\can.raw", 0),
            (b"lon c:\\none\\lon.raw", b"File not found.\r\n", 1),
            (b"lon on", b"File not found.\r\n", 1),
            (b"lon z:\\lon.raw", LON_ON % b"z:\\lon.raw", 0),
            (b"lon off", b"Lon capture turned OFF.\r\n", 0),
            (b"can", b"Required parameter missing.\r\n", 1),
            (b"capture a b", b"Required parameter missing.\r\n", 1),
            (b"capture off", b"Capture turned OFF.\r\n", 0),
            (b"can off", b"Can capture turned OFF.\r\n", 0),
        ])
        self.assertEqual(self.machine.read("z", "can.raw"), bytes.fromhex("010203"))
        self.assertEqual(self.machine.read("z", "lon.raw"), bytes.fromhex("AA55"))
        pcap = self.machine.read("d", "Trace.cap")
        self.assertEqual(pcap[:24], PCAP_HEADER)
        self.assertEqual(pcap[32:], bytes.fromhex("0400000004000000") + bytes.fromhex("00112233"))

    def test_help(self):
        self.check([
            (b"can /?", b"Capture CAN traffic\r\n\r\nCAN [ON | OFF | file]\r\n  ON              Turn on CAN capture\r\n"
             b"  OFF             Turn off CAN capture\r\n"
             b"  file            Logfile for CAN capture (also turns on capture)\r\n", 1),
            (b"lon off /x", b"Lon capture turned OFF.\r\n", 0),
        ])

    def test_host_network_capture(self):
        """While the shell captures the loopback interface (net.bind), the test
        sends datagrams to itself over it; some of them are in the log."""
        self.machine.keys.update({"hardware": "host", "net.bind": "127.0.0.1"})
        payload = b"vorn-capture-" + os.urandom(8).hex().encode()
        receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        receiver.bind(("127.0.0.1", 0))
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        done = threading.Event()

        def send():
            for _ in range(500):  # at most 5 seconds
                if done.wait(0.01):
                    break
                sender.sendto(payload, receiver.getsockname())

        thread = threading.Thread(target=send)
        thread.start()
        try:
            results = self.check([
                (b"capture on", NET_ON % b"z:\\net.cap", 0),
                (b"can on", CAN_ON % b"z:\\can.raw", 0),
                (b"wait 300", b"", 0),
                (b"capture off", b"Capture turned OFF.\r\n", 0),
                (b"can off", b"Can capture turned OFF.\r\n", 0),
            ])
        finally:
            done.set()
            thread.join()
            sender.close()
            receiver.close()
        self.assertEqual(results[0].stderr, b"")
        self.assertEqual(self.machine.read("z", "can.raw"), b"")
        log = self.machine.read("z", "net.cap")
        self.assertEqual(log[:24], PCAP_HEADER)
        frames = []
        offset = 24
        while offset + 16 <= len(log):
            _, _, included, original = struct.unpack_from("<IIII", log, offset)
            self.assertEqual(included, original)
            frames.append(log[offset + 16:offset + 16 + included])
            offset += 16 + included
        self.assertEqual(offset, len(log))
        if os.geteuid() == 0:  # capturing needs the right to; without it the log is the header alone
            self.assertTrue(any(frame.endswith(payload) for frame in frames), len(frames))


if __name__ == "__main__":
    unittest.main()
