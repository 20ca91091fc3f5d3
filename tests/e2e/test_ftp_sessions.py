"""Many sessions, the shared passive port, raw command streams and the log."""
import ftplib
import hashlib
import io
import os
import socket
import struct
import threading
import time
import unittest

from ftp_fixture import PASSWORD, USER, FtpServer, RawClient, free_port


def login(port):
    f = ftplib.FTP()
    f.connect("127.0.0.1", port, timeout=20)
    f.login(USER, PASSWORD)
    return f


class ConcurrentSessionTest(unittest.TestCase):
    def setUp(self):
        self.server = FtpServer(passive_port=0).start()
        self.addCleanup(self.server.stop)

    def test_sixteen_sessions_transfer_their_own_files(self):
        files = {f"f{i}.bin": os.urandom(300000 + i * 1000) for i in range(16)}
        for name, data in files.items():
            with open(self.server.path(name), "wb") as f:
                f.write(data)
        results, errors = {}, []

        def session(index, name):
            try:
                f = login(self.server.port)
                got = io.BytesIO()
                f.retrbinary("RETR " + name, got.write)
                f.storbinary(f"STOR back{index}.bin", io.BytesIO(got.getvalue()))
                f.quit()
                results[name] = hashlib.sha256(got.getvalue()).hexdigest()
            except Exception as e:  # reported below with the session
                errors.append(f"{name}: {e!r}")

        threads = [threading.Thread(target=session, args=(i, n)) for i, n in enumerate(files)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(errors, [])
        for index, (name, data) in enumerate(files.items()):
            self.assertEqual(results[name], hashlib.sha256(data).hexdigest())
            with open(self.server.path(f"back{index}.bin"), "rb") as f:
                self.assertEqual(f.read(), data)


def pasv_port(reply):
    numbers = [int(n) for n in reply[reply.index("(") + 1:reply.index(")")].split(",")]
    return numbers[4] * 256 + numbers[5]


class FixedPassivePortLoadTest(unittest.TestCase):
    """128 clients at once on the fixed passive port: each gets its own data, none fails."""

    def test_concurrent_clients_never_mix_their_data(self):
        server = FtpServer(passive_port=free_port()).start()
        self.addCleanup(server.stop)
        count = 128
        uploads = {i: os.urandom(20000 + 37 * i) for i in range(count)}
        failures, mismatches = [], []

        def client(index):
            try:
                f = login(server.port)
                data = uploads[index]
                f.storbinary(f"STOR c{index}.bin", io.BytesIO(data))
                for _ in range(2):
                    got = io.BytesIO()
                    f.retrbinary(f"RETR c{index}.bin", got.write)
                    if got.getvalue() != data:
                        mismatches.append(index)
                f.quit()
            except Exception as e:  # reported below with the client
                failures.append(f"{index}: {e!r}")

        threads = [threading.Thread(target=client, args=(i,)) for i in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(300)
        self.assertEqual((failures, mismatches), ([], []))
        for index, data in uploads.items():
            with open(server.path(f"c{index}.bin"), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(data).digest(), index)


class SharedPassivePortTest(unittest.TestCase):
    def setUp(self):
        self.fixed = free_port()
        self.server = FtpServer(passive_port=self.fixed).start()
        self.addCleanup(self.server.stop)
        for name in ("a.txt", "b.txt"):
            with open(self.server.path(name), "w") as f:
                f.write(name * 1000)
        self.a, self.b = RawClient(self.server.port), RawClient(self.server.port)
        self.addCleanup(self.a.close)
        self.addCleanup(self.b.close)
        for c in (self.a, self.b):
            c.ask("USER " + USER)
            self.assertEqual(c.code("PASS " + PASSWORD), "230")

    def retr(self, client, name, data_sock):
        client.send(f"RETR {name}\r\n")
        first = client.line()
        if not first.startswith("150"):
            return first[:3], b""
        data = b""
        data_sock.settimeout(10)
        while True:
            chunk = data_sock.recv(65536)
            if not chunk:
                break
            data += chunk
        return client.line()[:3], data

    def test_second_session_waits_on_a_port_of_its_own(self):
        reply_a = self.a.ask("PASV")
        self.assertEqual(pasv_port(reply_a), self.fixed)
        reply_b = self.b.ask("PASV")
        self.assertTrue(reply_b.startswith("227"), reply_b)
        self.assertNotEqual(pasv_port(reply_b), self.fixed)
        data_b = socket.create_connection(("127.0.0.1", pasv_port(reply_b)), timeout=5)
        data_a = socket.create_connection(("127.0.0.1", self.fixed), timeout=5)
        self.assertEqual(self.retr(self.b, "b.txt", data_b), ("226", b"b.txt" * 1000))
        self.assertEqual(self.retr(self.a, "a.txt", data_a), ("226", b"a.txt" * 1000))
        data_a.close()
        data_b.close()

    def test_sessions_take_turns_on_the_port(self):
        for client, name in ((self.a, "a.txt"), (self.b, "b.txt"), (self.a, "b.txt")):
            port = pasv_port(client.ask("PASV"))
            with socket.create_connection(("127.0.0.1", port), timeout=5) as data:
                self.assertEqual(self.retr(client, name, data), ("226", name.encode() * 1000))

    def test_client_that_never_connects_gets_425(self):
        self.a.ask("PASV")
        self.a.send("LIST\r\n")
        self.assertEqual(self.a.line()[:3], "425")


class CommandStreamTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer().start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.c = RawClient(self.server.port)
        self.addCleanup(self.c.close)

    def test_pipelined_commands_get_one_reply_each(self):
        self.c.send(f"USER {USER}\r\nPASS {PASSWORD}\r\nSYST\r\nNOOP\r\n\r\nPWD\r\n")
        self.assertEqual([self.c.line()[:3] for _ in range(6)], ["331", "230", "215", "502", "502", "257"])

    def test_overlong_line_is_discarded_with_one_reply(self):
        long_line = "USER " + "x" * 600 + " QUIT\r\n"
        self.c.send(long_line + "TYPE I\r\n")
        self.assertEqual(self.c.line()[:3], "500")
        self.assertEqual(self.c.line()[:3], "200")
        tail = "A" * 506 + "QUIT\r\n"  # the tail beyond 511 bytes is never a command
        self.c.send(tail + "TYPE A\r\n")
        self.assertEqual(self.c.line()[:3], "500")
        self.assertEqual(self.c.line()[:3], "200")
        self.assertEqual(self.c.code("USER " + "y" * 200), "331")

    def test_log_masks_every_spelling_of_pass(self):
        spellings = [f"PASS {PASSWORD}", f"pass {PASSWORD}", f"  PaSs {PASSWORD}", f'"PASS" {PASSWORD}',
                     f'PASS"{PASSWORD}"', f"\tpass,{PASSWORD}"]
        self.c.ask("USER " + USER)
        for line in spellings:
            self.c.ask(line)
        self.c.ask("USER logged-after")
        deadline = time.monotonic() + 5
        while "logged-after" not in self.server.read_log() and time.monotonic() < deadline:
            time.sleep(0.05)
        log = self.server.read_log()
        self.assertIn("USER logged-after", log)
        self.assertNotIn(PASSWORD, log)
        self.assertGreaterEqual(log.count("PASS\r\n"), len(spellings))

    def test_retr_to_a_client_that_drops_the_data_connection(self):
        with open(self.server.path("large.bin"), "wb") as f:
            f.write(b"\0" * (64 << 20))
        self.c.ask("USER " + USER)
        self.assertEqual(self.c.code("PASS " + PASSWORD), "230")
        port = pasv_port(self.c.ask("PASV"))
        data = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.assertEqual(self.c.code("RETR large.bin"), "150")
        data.recv(1000)
        data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        data.close()  # an abortive close: the server's next sends fail
        self.assertEqual(self.c.line()[:3], "426")
        self.assertEqual(self.c.code("TYPE I"), "200")

    def test_stor_keeps_only_a_complete_upload(self):
        self.c.ask("USER " + USER)
        self.assertEqual(self.c.code("PASS " + PASSWORD), "230")
        part = os.urandom(100000)
        # An abortive close (reset) cuts the upload off; an orderly one ends it.
        for name, abortive, code in (("cut.bin", True, "426"), ("whole.bin", False, "226")):
            with self.subTest(abortive=abortive):
                port = pasv_port(self.c.ask("PASV"))
                data = socket.create_connection(("127.0.0.1", port), timeout=5)
                self.assertEqual(self.c.code("STOR " + name), "150")
                data.sendall(part)
                if abortive:
                    data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                data.close()
                self.assertEqual(self.c.line()[:3], code)
                if abortive:
                    self.assertFalse(os.path.exists(self.server.path(name)))
                else:
                    with open(self.server.path(name), "rb") as f:
                        self.assertEqual(f.read(), part)
        self.assertEqual(self.c.code("TYPE I"), "200")

    def test_cut_upload_leaves_the_old_file_as_it_was(self):
        old = os.urandom(1 << 20)
        with open(self.server.path("kept.bin"), "wb") as f:
            f.write(old)
        self.c.ask("USER " + USER)
        self.assertEqual(self.c.code("PASS " + PASSWORD), "230")
        port = pasv_port(self.c.ask("PASV"))
        data = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.assertEqual(self.c.code("STOR kept.bin"), "150")
        data.sendall(os.urandom(300000))
        data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        data.close()
        self.assertEqual(self.c.line()[:3], "426")
        with open(self.server.path("kept.bin"), "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual([n for n in os.listdir(self.server.drive) if n.startswith(".")], [])

    def test_two_uploads_of_one_name_end_as_one_of_them(self):
        size = 16 << 20
        replies = []

        def upload(byte):
            f = login(self.server.port)
            replies.append(f.storbinary("STOR same.bin", io.BytesIO(byte * size), blocksize=1 << 16)[:3])
            f.quit()

        threads = [threading.Thread(target=upload, args=(b,)) for b in (b"A", b"B")]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(replies, ["226", "226"])
        with open(self.server.path("same.bin"), "rb") as f:
            content = f.read()
        self.assertIn(content, (b"A" * size, b"B" * size))

    def test_abort_with_the_urgent_flag_gets_its_reply(self):
        f = login(self.server.port)
        self.addCleanup(f.close)
        # ftplib sends ABOR with its last byte urgent; the line completes and
        # gets the reply of a verb the server does not know.
        with self.assertRaises(ftplib.error_proto) as caught:
            f.abort()
        self.assertTrue(str(caught.exception).startswith("502"), caught.exception)
        self.assertEqual(f.pwd(), "/")
        self.assertEqual(f.sendcmd("TYPE I")[:3], "200")

    def test_log_escapes_control_bytes(self):
        self.c.send("USER \x1b[2J\x1b]0;title\x07\x9b31m\tend\r\n")
        self.c.line()
        self.c.send("USER nul\x00tail\r\n")  # the NUL ends the line early
        self.assertEqual(self.c.line()[:3], "331")
        self.c.ask("USER after-controls")
        deadline = time.monotonic() + 5
        while "after-controls" not in self.server.read_log() and time.monotonic() < deadline:
            time.sleep(0.05)
        log = self.server.read_log()
        self.assertIn("USER \\x1B[2J\\x1B]0;title\\x07\\x9B31m\\x09end\r\nUSER nul\r\nUSER after-controls\r\n", log)
        self.assertNotIn("\x1b", log)

    def test_peer_closing_mid_line(self):
        self.c.send("USER half")
        self.c.sock.shutdown(socket.SHUT_WR)
        self.assertEqual(self.c.line(), "")
        other = RawClient(self.server.port)
        self.addCleanup(other.close)
        self.assertEqual(other.code("TYPE I"), "200")


if __name__ == "__main__":
    unittest.main()
