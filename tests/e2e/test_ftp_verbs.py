"""Replies of every verb through ftplib and raw command lines."""
import ftplib
import io
import os
import socket
import unittest

from ftp_fixture import PASSWORD, USER, FtpServer, RawClient


class FtpVerbTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer().start()
        os.makedirs(cls.server.path("docs", "old"))
        with open(cls.server.path("docs", "report.txt"), "wb") as f:
            f.write(b"r" * 1234)
        with open(cls.server.path("empty.txt"), "wb"):
            pass
        with open(cls.server.path("docs", ".x"), "wb") as f:
            f.write(b"hidden-in-docs")
        with open(cls.server.path("docs.x"), "wb") as f:
            f.write(b"wrong")
        # A file beside the drive that no path may reach.
        with open(os.path.join(cls.server.dir, "outside.txt"), "w") as f:
            f.write("secret")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.raw = RawClient(self.server.port)

    def tearDown(self):
        self.raw.close()

    def login(self):
        self.assertEqual(self.raw.code("USER " + USER), "331")
        self.assertEqual(self.raw.code(f'PASS "{PASSWORD}"'), "230")

    def ftp(self):
        f = ftplib.FTP()
        f.connect("127.0.0.1", self.server.port, timeout=10)
        f.login(USER, PASSWORD)
        self.addCleanup(f.close)
        return f

    def test_greeting(self):
        self.assertEqual(self.raw.greeting, "220 FTP for VORN version 1.0.0\r\n")

    def test_codes_before_login(self):
        cases = [
            ("PWD", "530"), ("SYST", "530"), ("LIST", "530"), ("CWD docs", "530"), ("CDUP", "530"),
            ("RETR a", "530"), ("STOR a", "530"), ("MDTM 20240131235959 a", "530"), ("DELE a", "530"),
            ("MKD a", "530"), ("RMD a", "530"), ("PORT 127,0,0,1,8,52", "530"),
            ("TYPE A", "200"), ("TYPE I", "200"), ("TYPE A N", "501"), ("USER", "501"), ("USER a b", "501"),
            ("NOOP", "502"), ("", "502"), ('USER"x"', "502"), ("FEAT", "502"), ("EPSV", "502"),
            ("SIZE x", "502"), ("PORT 1,2,3,4,5", "501"),
        ]
        for command, code in cases:
            with self.subTest(command=command):
                self.assertEqual(self.raw.code(command), code)

    def test_login_codes(self):
        # The third wrong password of a connection ends it.
        cases = [("USER nobody", "331"), (f'PASS "{PASSWORD}"', "530"), ("USER " + USER, "331"),
                 ("PASS wrong", "530"), ("PWD", "530"), ("PASS a b", "501"), (f'PASS "{PASSWORD}"', "230"),
                 ("PWD", '257 "/" is current directory\r\n'), ("PASS bad", "530"), ("PWD", "")]
        for command, expected in cases:
            with self.subTest(command=command):
                reply = self.raw.ask(command)
                self.assertEqual(reply if len(expected) > 3 else reply[:3], expected)

    def test_lower_case_verb(self):
        self.assertEqual(self.raw.code("user " + USER), "331")

    def test_codes_after_login(self):
        self.login()
        cases = [
            ("SYST", "215"), ("CWD docs", "250"), ("PWD", '257 "/docs" is current directory\r\n'),
            ("CWD old", "250"), ("PWD", '257 "/docs/old" is current directory\r\n'), ("CDUP", "250"),
            ("PWD", '257 "/docs" is current directory\r\n'), ("CWD ..", "250"),
            ("PWD", '257 "/" is current directory\r\n'), ("CWD docs/old", "250"), ("CWD ../..", "250"),
            ("PWD", '257 "/" is current directory\r\n'), ("CWD docs/old", "250"), ("CWD ..", "250"),
            ("PWD", '257 "/docs" is current directory\r\n'), ("CWD docs", "450"),
            ("CWD /docs", "250"), ("CDUP", "250"), ("CDUP", "250"), ("PWD", '257 "/" is current directory\r\n'),
            ("CWD", "501"), ("CWD missing", "450"), ("MKD a\\b\\c", "250"), ("MKD a", "250"),
            ("RMD a", "450"), ("MKD empty.txt", "450"), ("DELE docs", "450"), ("DELE missing", "450"),
            ("MDTM empty.txt", "501"), ("MDTM 2024 empty.txt", "501"), ("MDTM 20241331000000 empty.txt", "501"),
            ("MDTM 20240230000000 empty.txt", "501"), ("MDTM 20240131250000 empty.txt", "501"),
            ("MDTM 20240131235959 missing", "450"), ("MDTM 20240131235959 empty.txt", "250"),
            ("RETR missing", "450"), ("RETR docs", "450"), ("RETR a b", "501"), ("STOR", "501"),
            ("RETR empty.txt", "425"), ("STOR new.txt", "425"), ("LIST", "425"),
            ("PORT 10,0,0,9,8,52", "500"), ("PORT 127,0,0,1,0,0", "500"), ("PORT 127,0,0,1,3,253", "500"),
            ("PORT 127,0,0,1,3,255", "500"), ("PORT 1,2,3,4,5,x", "501"),
            ("PORT 1,2,3,256,5,6", "501"),
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                reply = self.raw.ask(command)
                self.assertEqual(reply if len(expected) > 3 else reply[:3], expected)
        self.assertTrue(os.path.isdir(self.server.path("a", "b", "c")))
        self.assertFalse(os.path.exists(self.server.path("new.txt")))

    def test_quit_before_login(self):
        self.assertEqual(self.raw.code("QUIT"), "221")
        self.assertEqual(self.raw.line(), "")

    def test_port_to_closed_port(self):
        self.login()
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.assertEqual(self.raw.code(f"PORT 127,0,0,1,{port // 256},{port % 256}"), "426")

    def test_pasv_reply_is_what_listens(self):
        reply = self.raw.ask("PASV")
        self.assertTrue(reply.startswith("227 Entering Passive Mode (127,0,0,1,"), reply)
        numbers = [int(n) for n in reply[reply.index("(") + 1:reply.index(")")].split(",")]
        socket.create_connection(("127.0.0.1", numbers[4] * 256 + numbers[5]), timeout=5).close()

    def test_transfers_and_listing(self):
        f = self.ftp()
        payload = bytes(range(256)) * 400
        self.assertTrue(f.storbinary("STOR up.bin", io.BytesIO(payload)).startswith("226"))
        with open(self.server.path("up.bin"), "rb") as g:
            self.assertEqual(g.read(), payload)
        got = io.BytesIO()
        self.assertTrue(f.retrbinary("RETR up.bin", got.write).startswith("226"))
        self.assertEqual(got.getvalue(), payload)
        got = io.BytesIO()
        f.retrbinary("RETR empty.txt", got.write)
        self.assertEqual(got.getvalue(), b"")
        f.cwd("docs")
        lines = []
        f.retrlines("LIST", lines.append)
        self.assertRegex(lines[0], r"^drwxrwxrwx  0 qx48136 4096 ... \d\d \d\d:\d\d old$")
        self.assertRegex(lines[1], r"^-rw-rw-rw-  0 qx48136 1234 ... \d\d \d\d:\d\d report.txt$")
        self.assertEqual(len(lines), 2)  # the hidden .x is not listed
        for options in ("LIST -a", "LIST -la"):
            again = []
            f.retrlines(options, again.append)
            self.assertEqual(again, lines)
        both = []
        f.retrlines("LIST report.txt report.txt", both.append)
        self.assertEqual(len(both), 1)
        got = io.BytesIO()
        f.retrbinary("RETR .x", got.write)
        self.assertEqual(got.getvalue(), b"hidden-in-docs")
        f.sendcmd("MDTM 20190101120000 report.txt")
        old = []
        f.retrlines("LIST report.txt", old.append)
        self.assertRegex(old[0], r" 1234 Jan 01 2019 report.txt$")
        self.assertTrue(f.delete("/report.txt").startswith("250"))  # the leading / stays in docs
        self.assertFalse(os.path.exists(self.server.path("docs", "report.txt")))

    def test_long_names_are_listed_whole(self):
        f = self.ftp()
        name = "n" * 40
        f.storbinary("STOR " + name, io.BytesIO(b"1"))
        lines = []
        f.retrlines("LIST", lines.append)
        self.assertIn(" " + name, [line[-41:] for line in lines])
        got = io.BytesIO()
        f.retrbinary("RETR " + name, got.write)
        self.assertEqual(got.getvalue(), b"1")

    def test_paths_never_leave_the_root(self):
        self.login()
        cases = ["../outside.txt", "..\\outside.txt", "docs/../../outside.txt", "docs\\..\\..\\outside.txt",
                 "/../outside.txt", "\\..\\outside.txt", "c:\\outside.txt", "c:/../outside.txt"]
        for path in cases:
            with self.subTest(path=path):
                self.assertEqual(self.raw.code(f'RETR "{path}"'), "450")
                self.assertEqual(self.raw.code(f'DELE "{path}"'), "450")
                self.assertEqual(self.raw.code(f'CWD "{path[:-len("outside.txt")] or ".."}"'), "450")
        self.assertTrue(os.path.exists(os.path.join(self.server.dir, "outside.txt")))
        self.assertEqual(self.raw.code("CWD /.."), "450")
        self.assertEqual(self.raw.code("CWD docs/.."), "250")
        self.assertEqual(self.raw.ask("PWD"), '257 "/" is current directory\r\n')

    def test_the_account_root_is_never_removed(self):
        server = FtpServer(root="c:\\pub")
        self.addCleanup(server.stop)
        os.mkdir(server.path("pub"))
        server.start()
        raw = RawClient(server.port)
        self.addCleanup(raw.close)
        self.assertEqual(raw.code("USER " + USER), "331")
        self.assertEqual(raw.code("PASS " + PASSWORD), "230")
        for path in ("/", ".", "\\", "sub/.."):
            with self.subTest(path=path):
                self.assertEqual(raw.code("RMD " + path), "450")
        self.assertTrue(os.path.isdir(server.path("pub")))
        self.assertEqual(raw.code("MKD sub"), "250")
        self.assertEqual(raw.code("RMD sub"), "250")

    def test_mkd_beyond_the_host_length_limit_fails(self):
        f = self.ftp()
        name = "d" * 50
        for _ in range(80):  # 4,080 bytes below the drive root
            f.sendcmd("MKD " + name)
            f.cwd(name)
        with self.assertRaises(ftplib.error_temp) as caught:
            f.sendcmd("MKD " + "e" * 60)
        self.assertTrue(str(caught.exception).startswith("450"), caught.exception)
        folder = os.open(self.server.drive, os.O_RDONLY)
        for _ in range(80):
            inner = os.open(name, os.O_RDONLY, dir_fd=folder)
            os.close(folder)
            folder = inner
        self.assertEqual(os.listdir(folder), [])
        os.close(folder)

    def test_upload_into_missing_directory(self):
        f = self.ftp()
        with self.assertRaises(ftplib.error_temp) as caught:
            f.storbinary("STOR x/y.txt", io.BytesIO(b"data"))
        self.assertTrue(str(caught.exception).startswith("450"))


if __name__ == "__main__":
    unittest.main()
