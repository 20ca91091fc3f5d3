"""Real FTP clients against ftpserver: curl, lftp and wget, both data modes."""
import hashlib
import os
import shutil
import subprocess
import time
import unittest

from ftp_fixture import PASSWORD, USER, FtpServer


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class FtpClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = FtpServer().start()
        os.makedirs(cls.server.path("pub", "sub"))
        with open(cls.server.path("pub", "big.bin"), "wb") as f:
            f.write(os.urandom(3 * 1024 * 1024 + 17))
        with open(cls.server.path("pub", "sub", "small.txt"), "wb") as f:
            f.write(b"small file\r\n\x00\xff")
        cls.url = f"ftp://{USER}:{PASSWORD}@127.0.0.1:{cls.server.port}"

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def local(self, name):
        return os.path.join(self.server.dir, name)

    def run_tool(self, *args):
        done = subprocess.run(args, capture_output=True, text=True, timeout=120, cwd=self.server.dir)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def test_curl_download_both_modes(self):
        for mode in ([], ["-P", "127.0.0.1"]):
            with self.subTest(active=bool(mode)):
                out = self.local("curl.bin")
                self.run_tool("curl", "-sS", "--disable-epsv", "--disable-eprt", *mode,
                              self.url + "/pub/big.bin", "-o", out)
                self.assertEqual(digest(out), digest(self.server.path("pub", "big.bin")))

    def test_curl_upload_and_listing(self):
        source = self.local("upload.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(200000))
        for mode in ([], ["-P", "127.0.0.1"]):
            with self.subTest(active=bool(mode)):
                self.run_tool("curl", "-sS", "--disable-epsv", "--disable-eprt", *mode, "-T", source,
                              self.url + "/pub/up.bin")
                self.assertEqual(digest(self.server.path("pub", "up.bin")), digest(source))
                listing = self.run_tool("curl", "-sS", "--disable-epsv", *mode, self.url + "/pub/")
                self.assertIn(" big.bin\r\n", listing.replace("\n", "\r\n").replace("\r\r", "\r"))

    def test_curl_quote_commands(self):
        self.run_tool("curl", "-sS", "--disable-epsv", "-Q", "MKD made", "-Q", "RMD made", "-Q", "MKD kept",
                      "-Q", "MDTM 20190102030405 pub/sub/small.txt",
                      self.url + "/pub/sub/small.txt", "-o", self.local("q.txt"))
        stamp = time.localtime(os.path.getmtime(self.server.path("pub", "sub", "small.txt")))
        self.assertEqual(time.strftime("%Y%m%d%H%M%S", stamp), "20190102030405")
        self.assertTrue(os.path.isdir(self.server.path("kept")))  # quoted commands run at the root
        self.assertFalse(os.path.exists(self.server.path("made")))

    def test_lftp_session(self):
        if not shutil.which("lftp"):
            self.skipTest("lftp is not installed")
        mirror = self.local("mirror")
        script = (f"set ftp:passive-mode {{}}; set net:max-retries 1; set net:timeout 10; "
                  f"set ftp:use-feat no; set ftp:use-mdtm no; set ftp:use-size no; "
                  f"open -u {USER},{PASSWORD} -p {self.server.port} 127.0.0.1; "
                  f"cd pub; ls; mkdir lf; cd lf; put {self.local('lf.txt')} -o lf.txt; cd ..; "
                  f"get big.bin -o {self.local('lftp.bin')}; rm lf/lf.txt; rmdir lf; "
                  f"mirror sub {mirror}; quit")
        with open(self.local("lf.txt"), "w") as f:
            f.write("lftp upload\n")
        for passive in ("on", "off"):
            with self.subTest(passive=passive):
                out = self.run_tool("lftp", "-c", script.format(passive))
                self.assertIn("sub", out)
                self.assertEqual(digest(self.local("lftp.bin")), digest(self.server.path("pub", "big.bin")))
                self.assertEqual(digest(os.path.join(mirror, "small.txt")),
                                 digest(self.server.path("pub", "sub", "small.txt")))
                self.assertFalse(os.path.exists(self.server.path("pub", "lf")))
                shutil.rmtree(mirror)

    def test_lftp_mirror_of_long_names_and_folders(self):
        if not shutil.which("lftp"):
            self.skipTest("lftp is not installed")
        tree = {"a-file-name-of-more-than-forty-characters.txt": b"long name\n",
                os.path.join("inner", "a-name-in-a-folder-longer-than-thirty-two.bin"): os.urandom(5000),
                os.path.join("inner", "deeper", "x.txt"): b"x"}
        for name, data in tree.items():
            os.makedirs(os.path.dirname(self.server.path("pub", "tree", name)), exist_ok=True)
            with open(self.server.path("pub", "tree", name), "wb") as f:
                f.write(data)
        mirror = self.local("tree-mirror")
        self.run_tool("lftp", "-c", f"set net:max-retries 1; set net:timeout 10; set ftp:use-feat no; "
                      f"open -u {USER},{PASSWORD} -p {self.server.port} 127.0.0.1; mirror pub/tree {mirror}")
        self.addCleanup(shutil.rmtree, mirror, True)
        found = {}
        for folder, folders, names in os.walk(mirror):
            for name in folders:  # the copies of folders can be entered
                self.assertTrue(os.stat(os.path.join(folder, name)).st_mode & 0o100, name)
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    found[os.path.relpath(os.path.join(folder, name), mirror)] = f.read()
        self.assertEqual(found, tree)

    def test_wget_download_both_modes(self):
        for mode in ([], ["--no-passive-ftp"]):
            with self.subTest(active=bool(mode)):
                out = self.local("wget.txt")
                self.run_tool("wget", "-q", "-t", "1", "-T", "20", *mode, "-O", out,
                              self.url + "/pub/sub/small.txt")
                self.assertEqual(digest(out), digest(self.server.path("pub", "sub", "small.txt")))


if __name__ == "__main__":
    unittest.main()
