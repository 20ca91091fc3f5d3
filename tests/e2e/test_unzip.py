"""UNZIP through the shell, compared with the expected files and Debian's unzip."""
import io
import os
import shutil
import struct
import subprocess
import unittest
import zipfile
import zlib

import vornrun

TESTDATA = os.environ.get("VORN_TESTDATA", os.path.join(os.path.dirname(__file__), "..", "data"))


def crlf(data):
    """What a text entry becomes: CR LF line ends, no 0x1A."""
    out = bytearray()
    previous = None
    for byte in data:
        if previous == 0x0D and byte == 0x0A:
            previous = byte
            continue
        if byte in (0x0D, 0x0A):
            out += b"\r\n"
        elif byte != 0x1A:
            out.append(byte)
        previous = byte
    return bytes(out)


class UnzipTest(unittest.TestCase):
    def setUp(self):
        self.machine = vornrun.Machine()
        self.base = self.machine.root
        self.drive = self.machine.path("c")

    def tearDown(self):
        self.machine.close()

    def run_shell(self, lines):
        """Pipes the command lines into the shell; (stdout, stderr) as text."""
        result = self.machine.run("command", ("\r\n".join(lines) + "\r\n").encode(), timeout=120)
        return result.stdout.decode("latin-1"), result.stderr.decode("latin-1")

    def host(self, *parts):
        return os.path.join(self.drive, *parts)

    def read(self, *parts):
        with open(self.host(*parts), "rb") as f:
            return f.read()

    def write(self, name, data):
        path = self.host(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def make_debian_zip(self, name, files, *options):
        """Builds an archive with Debian's zip from a temporary source folder."""
        source = os.path.join(self.base, "src-" + name)
        for rel, data in files.items():
            path = os.path.join(source, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        subprocess.run(["zip", "-q", "-r", *options, self.host(name), "."], cwd=source, check=True, timeout=120)
        return source

    def test_debian_archive_matches_unzip(self):
        text = b"".join(b"line %d of the text\n" % i for i in range(3000))
        binary = bytes((i * 7919) % 256 for i in range(70000))
        files = {"Readme.TXT": text, "data/Blob.bin": binary, "data/empty.txt": b"", "tiny.txt": b"x"}
        self.make_debian_zip("mixed.zip", files)
        self.make_debian_zip("stored.zip", files, "-0")
        for archive in ("mixed.zip", "stored.zip"):
            with self.subTest(archive=archive):
                out, _ = self.run_shell(["UNZIP %s out-%s" % (archive, archive)])
                reference = os.path.join(self.base, "ref-" + archive)
                subprocess.run(["unzip", "-qq", self.host(archive), "-d", reference], check=True, timeout=120)
                with zipfile.ZipFile(self.host(archive)) as z:
                    for info in z.infolist():
                        if info.is_dir():
                            continue
                        with open(os.path.join(reference, info.filename), "rb") as f:
                            expected = f.read()
                        if info.internal_attr & 1:
                            expected = crlf(expected)
                        got = self.read("out-" + archive, *info.filename.lower().split("/"))
                        self.assertEqual(got, expected, info.filename)
                self.assertIn("extracting: out-%s\\readme.txt\r\n" % archive, out)
                self.assertNotIn("Unpack failed", out)

    def test_second_run_writes_nothing(self):
        self.make_debian_zip("a.zip", {"a.txt": b"alpha\n", "sub/b.bin": b"\x00\x01"})
        first, _ = self.run_shell(["UNZIP a.zip out"])
        self.assertIn("extracting:", first)
        stamp = os.stat(self.host("out", "sub", "b.bin")).st_mtime_ns
        again, _ = self.run_shell(["UNZIP a.zip out"])
        self.assertNotIn("extracting:", again)
        self.assertNotIn("Unpack failed", again)
        self.assertEqual(os.stat(self.host("out", "sub", "b.bin")).st_mtime_ns, stamp)

    def test_old_methods(self):
        with open(os.path.join(TESTDATA, "zip", "first.txt"), "rb") as f:
            first = f.read()
        cases = [("shrink.zip", "unshrinking", crlf(first), ""),
                 ("implode.zip", "  exploding", first, ""),
                 ("reduce.zip", None, None, "Unpack failed: out\\first.txt\r\n")]
        for archive, verb, expected, failure in cases:
            with self.subTest(archive=archive):
                shutil.copy(os.path.join(TESTDATA, "zip", archive), self.host(archive))
                shutil.rmtree(self.host("out"), ignore_errors=True)
                out, _ = self.run_shell(["UNZIP %s out" % archive])
                if verb:
                    self.assertIn("%s: out\\first.txt\r\n" % verb, out)
                    self.assertEqual(self.read("out", "first.txt"), expected)
                else:
                    self.assertIn(failure, out)
                    self.assertFalse(os.path.exists(self.host("out", "first.txt")))

    def test_errors(self):
        self.write("notzip.txt", b"just text\n")
        cases = [("UNZIP", "", "Syntax error."),
                 ("UNZIP missing.zip", "UNZIP failed for 'missing.zip'.", ""),
                 ("UNZIP notzip.txt out", "", "")]
        for line, stdout_part, stderr_part in cases:
            with self.subTest(line=line):
                out, err = self.run_shell([line])
                self.assertIn(stdout_part, out)
                self.assertIn(stderr_part, err)
                self.assertNotIn("extracting", out)
                self.assertNotIn("Unpack failed", out)

    def test_hostile_names_stay_inside(self):
        names = ["../escape.txt", "sub/../../escape2.txt", "/abs.txt", "\\back.txt", "c:drive.txt",
                 "ok/../../../escape3.txt", ".cfg", "fine.txt"]
        with zipfile.ZipFile(self.host("evil.zip"), "w") as z:
            for name in names:
                z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), b"data of " + name.encode())
        out, _ = self.run_shell(["UNZIP evil.zip dest\\inner"])
        self.assertEqual(sorted(os.listdir(self.host("dest", "inner"))), [".cfg", "fine.txt"])
        self.assertEqual(sorted(os.listdir(self.drive)), ["dest", "evil.zip"])
        self.assertEqual(sorted(os.listdir(self.base)), ["c"])
        self.assertEqual(out.count("Unpack failed"), 6, out)

    def test_encrypted_entry_keeps_existing_file(self):
        self.make_debian_zip("secret.zip", {"s.txt": b"secret text\n"}, "-P", "pw")
        self.write("out/s.txt", b"precious")
        out, _ = self.run_shell(["UNZIP secret.zip out"])
        self.assertIn("Unpack failed: out\\s.txt", out)
        self.assertEqual(self.read("out", "s.txt"), b"precious")
        self.assertEqual(os.listdir(self.host("out")), ["s.txt"])


    def test_destination_with_separators(self):
        self.make_debian_zip("a.zip", {"a.txt": b"\x00alpha"})
        for destination, folder in (("out\\", "out"), ("two\\\\levels\\", "two/levels")):
            with self.subTest(destination=destination):
                out, _ = self.run_shell(["UNZIP a.zip %s" % destination])
                self.assertNotIn("failed", out)
                self.assertIn("extracting: %sa.txt\r\n" % destination, out)
                self.assertEqual(self.read(*folder.split("/"), "a.txt"), b"\x00alpha")

    def test_code_page_names_are_shown_as_stored(self):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as z:
            z.writestr(zipfile.ZipInfo("CAFX.TXT", (2024, 1, 1, 0, 0, 0)), b"x")
        self.write("cafe.zip", buffer.getvalue().replace(b"CAFX", b"CAF\x82"))  # 0x82: é in code page 437
        result = self.machine.run("command", b"UNZIP cafe.zip out\r\n")
        self.assertIn(" extracting: out\\caf\xc3\xa9.txt\r\n".encode("latin-1"), result.stdout)
        self.assertEqual(os.listdir(self.host("out")), ["caf\u00e9.txt"])

    def test_bad_crc_line(self):
        data = b"hello"
        with zipfile.ZipFile(self.host("bad.zip"), "w") as z:
            z.writestr(zipfile.ZipInfo("b.txt", (2024, 1, 1, 0, 0, 0)), data)
        good = struct.pack("<I", zlib.crc32(data))
        raw = open(self.host("bad.zip"), "rb").read()
        self.assertEqual(raw.count(good), 2)
        self.write("bad.zip", raw.replace(good, struct.pack("<I", zlib.crc32(data) ^ 1)))
        out, _ = self.run_shell(["UNZIP bad.zip out"])
        # The progress line comes first, then the error on the same line.
        self.assertIn(" extracting: out\\b.txtout\\b.txt" + " " * 13 + "  bad CRC ", out)
        self.assertIn("Unpack failed: out\\b.txt\r\n", out)
        self.assertFalse(os.path.exists(self.host("out", "b.txt")))

if __name__ == "__main__":
    unittest.main()
