"""PING, DEBUG, REMOTE, SYNCTIME, DHCP, NET and REBOOT through the shell, on
loopback only: real echo requests to 127.0.0.1 and a time server on a
loopback port."""
import time
import unittest

import shell_lines
import system_records
import vornrun

HOSTS = {"net.host.loop": "127.0.0.1", "net.host.nowhere": "0.0.0.0"}
PING_HELP = (b"Ping a node\r\n\r\nPING [ip-address] [host name]\r\n  ip-address      IP address to ping\r\n"
             b"  host name       Host name to ping\r\n")
PING_OK = b"Pinging node 127.0.0.1\r\n" + b"Ping ok\r\n" * 10
NETWORK = b"""[net.card]
id = 0
[net.card]
id = 4660
[dhcp.entry]
address = 10.0.0.5
time = 2024-01-31 12:07
[dhcp.entry]
number = 7
address = 10.0.0.9
time = 2023-12-01 08:00:59
"""
DHCP = b"10.0.0.5, 2024-01-31 12.07\r\n10.0.0.9, 2023-12-01 08.00\r\n"


class NetworkCommandsTest(unittest.TestCase):
    def test_host_arguments(self):
        cases = [
            (b"PING 127.0.0.1", PING_OK, 0),
            (b"PING loop", PING_OK, 0),
            (b"PING 1.256.0.0", b"Invalid IP address\r\n", 0),  # never carried into the next octet
            (b"PING 3com", b"Invalid IP address\r\n", 0),
            (b"PING nowhere", b"Cannot find host name\r\n", 0),
            (b"PING", b"Required parameter missing.\r\n", 1),
            (b"PING a b", b"Required parameter missing.\r\n", 1),
            (b"PING 0.0.0.0", b"", 1),
            (b"PING /?", PING_HELP, 1),
            (b"DEBUG 10.0.0.1", b"", 0),
            (b"DEBUG 0.0.0.0", b"", 1),
            (b"DEBUG a b", b"Required parameter missing.\r\n", 1),
            (b"REMOTE loop", b"", 0),
            (b"REMOTE 1.2.3", b"Invalid IP address\r\n", 0),
        ]
        with vornrun.Machine(keys=HOSTS) as machine:
            results = shell_lines.run(machine, [line for line, _, _ in cases])
        if results[0].output.startswith(b"Pinging node 127.0.0.1\r\nCannot send echo requests"):
            self.skipTest("the host allows no ICMP socket")
        shell_lines.check(self, cases, results)

    def test_dhcp_and_net(self):
        cases = [(b"DHCP", DHCP, 0), (b"DHCP /?", DHCP, 0), (b"NET", b"Network card 2 has id 4660\r\n", 0)]
        with vornrun.Machine() as machine:
            machine.keys["hardware"] = machine.write("c", "network.hw", NETWORK)
            shell_lines.check(self, cases, shell_lines.run(machine, [line for line, _, _ in cases]))

    def test_synctime_sets_the_calendar_only(self):
        ahead = 10 * 365 * 86400
        with system_records.NtpServer(offset=ahead) as server:
            with vornrun.Machine(keys=dict(HOSTS, **{"net.port.123": str(server.port)})) as machine:
                before = time.time()
                results = shell_lines.run(machine, [b"SYNCTIME loop", b"DATE /D"])
                after = time.time()
            self.assertEqual((results[0].output, results[0].code), (b"", 0))
            dates = {time.strftime("%Y-%m-%d", time.localtime(moment + ahead)) for moment in (before, after)}
            self.assertIn(results[1].output, {b"Current date is %s\r\n" % date.encode() for date in dates})
            self.assertLess(abs(time.time() - after), 60)  # the host clock went on as before
            self.assertEqual(server.requests, 1)

    def test_synctime_without_an_answer(self):
        with system_records.NtpServer(answers=False) as server:
            with vornrun.Machine(keys={"net.port.123": str(server.port)}) as machine:
                start = time.monotonic()
                results = shell_lines.run(machine, [b"SYNCTIME 127.0.0.1"])
                self.assertLess(time.monotonic() - start, 20)
        self.assertEqual((results[0].output, results[0].code),
                         (b"Failed to synchronize with NTP server 127.0.0.1\r\n", 1))

    def test_reboot_ends_the_shell(self):
        cases = [
            (b"REBOOT\r\nECHO after\r\n", True, b""),
            (b"REBOOT /x\r\nECHO after\r\n", True, b"Invalid switch. - /x\r\n"),
            (b"REBOOT /?\r\nECHO after\r\n", False, b""),
        ]
        for data, reboots, stderr in cases:
            with self.subTest(data=data):
                result = vornrun.run("command", data)
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stderr, stderr)
                self.assertEqual(b"The machine restarts.\r\n" in result.stdout, reboots)
                self.assertEqual(b"after\r\n" in result.stdout, not reboots)
                if not reboots:
                    self.assertIn(b"Reboots computer.\r\n\r\nREBOOT\r\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
