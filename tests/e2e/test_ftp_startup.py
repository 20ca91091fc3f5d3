"""ftpserver refuses to start on a bad account setting or a listener it cannot open."""
import os
import socket
import unittest

from ftp_fixture import FtpServer


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.server = FtpServer()
        self.addCleanup(self.server.stop)

    def test_bad_account_settings(self):
        cases = [
            ("group readable", "u\tp\tc:\\\n", 0o640, "group or others"),
            ("others readable", "u\tp\tc:\\\n", 0o604, "group or others"),
            ("empty user", "\tp\tc:\\\n", 0o600, "line 1 has an empty"),
            ("empty password", "# comment\n\nu\t\tc:\\\n", 0o600, "line 3 has an empty"),
            ("empty root", "u\tp\t\n", 0o600, "empty"),
            ("two fields", "u\tp\n", 0o600, "separated by tabs"),
            ("no drive", "u\tp\t\\pub\n", 0o600, "root"),
        ]
        for name, text, mode, message in cases:
            with self.subTest(name):
                self.server.write_accounts(text, mode)
                code, err = self.server.run_to_end()
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)

    def test_missing_account_file(self):
        os.remove(self.server.accounts_path)
        code, err = self.server.run_to_end()
        self.assertNotEqual(code, 0)
        self.assertIn("No such file", err)

    def test_account_setting_that_is_a_fifo(self):
        os.remove(self.server.accounts_path)
        os.mkfifo(self.server.accounts_path, 0o600)
        code, err = self.server.run_to_end()
        self.assertNotEqual(code, 0)
        self.assertIn("not a regular file", err)

    def test_port_in_use(self):
        with socket.socket() as busy:
            busy.bind(("127.0.0.1", self.server.port))
            busy.listen(1)
            code, err = self.server.run_to_end()
        self.assertNotEqual(code, 0)
        self.assertIn("cannot listen on port 21", err)
        self.assertIn("in use", err)

    def test_comments_and_crlf_lines_are_accepted(self):
        self.server.write_accounts("# accounts\r\n\r\nu\tp\tc:/pub/../\r\n")
        self.server.start()
        self.assertIsNone(self.server.process.poll())


if __name__ == "__main__":
    unittest.main()
