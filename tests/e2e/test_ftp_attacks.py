"""Attacks on ftpserver: links out of the root, password guessing, too many and too slow sessions."""
import ftplib
import io
import os
import socket
import time
import unittest

from ftp_fixture import PASSWORD, USER, FtpServer, RawClient


class LinksInsideTheRootTest(unittest.TestCase):
    """Root c:\\pub holding links to the drive root, to a folder beside pub and to a file in it."""

    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer(root="c:\\pub")
        os.makedirs(cls.server.path("pub", "inner"))
        os.makedirs(cls.server.path("secret", "folder"))
        with open(cls.server.path("pub", "inner", "kept.txt"), "w") as f:
            f.write("inside")
        with open(cls.server.path("secret", "secret.txt"), "w") as f:
            f.write("top secret")
        links = {"link_root": "..", "link_out": "../secret", "link_file": "../secret/secret.txt",
                 "dangling": "../secret/new.txt", "link_in": "inner"}
        for name, target in links.items():
            os.symlink(target, cls.server.path("pub", name))
        cls.secret_before = cls.snapshot()
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    @classmethod
    def snapshot(cls):
        """Every name beside pub with its size and time, and the drive root's names."""
        found = {}
        for folder, _, names in os.walk(cls.server.path("secret")):
            for name in names:
                info = os.stat(os.path.join(folder, name))
                found[os.path.join(folder, name)] = (info.st_size, info.st_mtime_ns)
            found[folder] = "folder"
        found["root"] = sorted(os.listdir(cls.server.drive))
        return found

    def setUp(self):
        self.ftp = ftplib.FTP()
        self.ftp.connect("127.0.0.1", self.server.port, timeout=10)
        self.ftp.login(USER, PASSWORD)
        self.addCleanup(self.ftp.close)

    def test_no_verb_reaches_outside_through_a_link(self):
        commands = ["CWD link_root", "CWD link_out", "CWD link_root/secret", "DELE link_file",
                    "DELE link_out/secret.txt", "DELE link_root/accounts", "MKD link_out/made", "MKD link_root/made",
                    "RMD link_out/folder", "RMD link_root/secret/folder", "MDTM 20200101000000 link_file",
                    "MDTM 20200101000000 link_out/secret.txt"]
        for command in commands:
            with self.subTest(command=command):
                with self.assertRaises(ftplib.error_temp) as caught:
                    self.ftp.sendcmd(command)
                self.assertTrue(str(caught.exception).startswith("450"), caught.exception)
        for name in ("link_root/accounts", "link_file", "link_out/secret.txt", "link_root/secret/secret.txt"):
            with self.subTest(retr=name), self.assertRaises(ftplib.error_temp):
                self.ftp.retrbinary("RETR " + name, lambda block: self.fail(block))
        for name in ("dangling", "link_out/new.txt", "link_root/new.txt", "link_root/secret/secret.txt"):
            with self.subTest(stor=name), self.assertRaises(ftplib.error_temp):
                self.ftp.storbinary("STOR " + name, io.BytesIO(b"planted"))
        for name in ("link_out", "link_root", "link_root/secret", "link_out/*"):
            with self.subTest(listing=name):
                lines = []
                self.ftp.retrlines("LIST " + name, lines.append)
                self.assertNotIn("secret.txt", "\n".join(lines))
                self.assertNotIn("accounts", "\n".join(lines))
        self.assertEqual(self.snapshot(), self.secret_before)

    def test_links_that_stay_inside_work(self):
        got = io.BytesIO()
        self.ftp.retrbinary("RETR link_in/kept.txt", got.write)
        self.assertEqual(got.getvalue(), b"inside")
        self.assertTrue(self.ftp.cwd("link_in").startswith("250"))
        self.assertEqual(self.ftp.pwd(), "/link_in")


class LoginGuessingTest(unittest.TestCase):
    def setUp(self):
        self.server = FtpServer().start()
        self.addCleanup(self.server.stop)

    def test_wrong_passwords_are_slow_and_the_third_ends_the_connection(self):
        raw = RawClient(self.server.port)
        self.addCleanup(raw.close)
        raw.ask("USER " + USER)
        started = time.monotonic()
        self.assertEqual(raw.code("PASS wrong"), "530")
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertEqual(raw.code("PASS " + PASSWORD), "230")  # the right one still works
        self.assertEqual(raw.code("PASS wrong2"), "530")
        self.assertEqual(raw.code("PASS wrong3"), "530")
        self.assertEqual(raw.line(), "")  # closed after the third failure
        self.assertGreaterEqual(time.monotonic() - started, 2.7)

    def test_pipelined_guesses_wait_too(self):
        raw = RawClient(self.server.port)
        self.addCleanup(raw.close)
        started = time.monotonic()
        raw.send("USER %s\r\nPASS a\r\nPASS b\r\nPASS c\r\nPASS %s\r\n" % (USER, PASSWORD))
        self.assertEqual([raw.line()[:3] for _ in range(5)], ["331", "530", "530", "530", ""])
        self.assertGreaterEqual(time.monotonic() - started, 2.7)


class SessionBoundsTest(unittest.TestCase):
    def setUp(self):
        self.server = FtpServer(keys={"ftp.sessions": 3, "ftp.idle": 2}).start()
        self.addCleanup(self.server.stop)

    def connect(self):
        raw = RawClient(self.server.port)
        self.addCleanup(raw.close)
        return raw

    def test_connections_over_the_limit_get_421(self):
        clients = [self.connect() for _ in range(3)]
        self.assertEqual([c.greeting[:3] for c in clients], ["220"] * 3)
        over = self.connect()
        self.assertEqual(over.greeting[:3], "421")
        self.assertEqual(over.line(), "")
        clients[0].ask("QUIT")
        # The finished session leaves room once its thread has let it go.
        for _ in range(50):
            again = self.connect()
            if again.greeting.startswith("220"):
                break
            time.sleep(0.1)
        self.assertEqual(again.greeting[:3], "220")
        self.assertEqual(again.code("TYPE I"), "200")

    def test_a_line_must_complete_within_the_idle_limit(self):
        slow = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        self.addCleanup(slow.close)
        self.assertEqual(slow.recv(100)[:3], b"220")
        slow.settimeout(0.5)
        started = time.monotonic()
        reply = b""
        for byte in b"USER trickle":  # one byte every half second, never a line end
            try:
                slow.sendall(bytes([byte]))
                reply = slow.recv(100)
                break
            except socket.timeout:
                pass
            except OSError:
                break
        self.assertEqual(reply[:3], b"421")
        self.assertLess(time.monotonic() - started, 5)
        idle = self.connect()
        self.assertEqual(idle.line()[:3], "421")  # silent for longer than the limit
        self.assertEqual(idle.line(), "")

if __name__ == "__main__":
    unittest.main()
