"""CD, MD, RD, COPY, MOVE, DEL, WIPEDIR and TYPE through the shell, on
temporary drive folders, with the questions answered through the console."""
import os
import resource
import signal
import subprocess
import unittest
import zipfile

import vornrun

DIR = object()     # the path is a directory
DEEP = "d" * 200   # a folder name; three of them make a path too long for the current folder
ABSENT = None      # the path does not exist

# Each case: (name, files before, shell input, d:\out.txt expected, result,
# files after).
# Files are {relative host path: bytes or DIR}; the input is the command lines
# with their answer keys (a line followed by keys ends with LF alone, so that
# the keys are the first thing the question reads); the output file collects
# what the commands write (questions go to the console, not to it).
CD_CASES = [
    ("cd alone", {}, b"CD >d:\\out.txt\r\n", b"c:\\\r\n", 0, {}),
    ("cd and back", {"sub": DIR, "other": DIR},
     b"CD sub\r\nCD \\other\r\nCD -\r\nCD >d:\\out.txt\r\nCD -\r\nCD >>d:\\out.txt\r\n", b"c:\\sub\r\nc:\\other\r\n", 0, {}),
    ("cd missing", {}, b"CHDIR nothere >d:\\out.txt\r\n", b"CD failed for 'nothere'.\r\n", 1, {}),
    ("cd back first", {}, b"CD - >d:\\out.txt\r\n", b"CD failed for ''.\r\n", 1, {}),
    ("md parents", {}, b"MD a\\b\\c >d:\\out.txt\r\n", b"", 0, {"a/b/c": DIR}),
    ("md stops", {"y": b"file"}, b"MKDIR x y z >d:\\out.txt\r\n", b"MD failed for 'y'.\r\n",
     1, {"x": DIR, "y": b"file", "z": ABSENT}),
    ("md trailing separator", {}, b"MD new\\ >d:\\out.txt\r\n", b"", 0, {"new": DIR}),
    ("md doubled separator", {}, b"MD p\\\\q\\ x\\\\ >d:\\out.txt\r\n", b"", 0, {"p/q": DIR, "x": DIR}),
    # A folder whose path does not fit is refused; commands act on the real
    # current folder, never on the drive root.
    ("cd too deep", {DEEP + "/" + DEEP + "/" + DEEP + "/f.txt": b"deep", DEEP + "/" + DEEP + "/f.txt": b"second",
                     "f.txt": b"root"},
     b"CD %s\r\nCD %s\r\nCD %s >d:\\out.txt\r\nECHO %%_CWD%%>>d:\\out.txt\r\nTYPE f.txt >>d:\\out.txt\r\n"
     b"DEL f.txt\r\nCD %s >>d:\\out.txt\r\n" % ((DEEP.encode(),) * 4),
     b"CD failed for '%s'.\r\nC:\\%s\\%s\r\nsecond\r\nCD failed for '%s'.\r\n" % ((DEEP.encode(),) * 4), 1,
     {"f.txt": b"root", DEEP + "/" + DEEP + "/f.txt": ABSENT, DEEP + "/" + DEEP + "/" + DEEP + "/f.txt": b"deep"}),
    ("rd full", {"full/f.txt": b"1"}, b"RD full >d:\\out.txt\r\n", b"RD failed for 'full'.\r\n", 1, {"full/f.txt": b"1"}),
    ("rd two", {"e1": DIR, "e2": DIR}, b"RMDIR e1 e2 >d:\\out.txt\r\n", b"", 0, {"e1": ABSENT, "e2": ABSENT}),
]

AB = {"a.txt": b"alpha\n", "b.txt": b"beta\n"}
COPY_CASES = [
    ("copy", AB, b"COPY a.txt c.txt >d:\\out.txt\r\n", b"c:\\a.txt => c.txt\r\n", 0, {"c.txt": b"alpha\n"}),
    ("copy onto itself", AB, b"COPY a.txt >d:\\out.txt\r\n", b"Cannot copy 'c:\\a.txt' to itself\r\n",
     1, {"a.txt": b"alpha\n"}),
    ("copy onto the drive root", AB, b"COPY a.txt c:\\ >d:\\out.txt\r\n", b"Cannot copy 'c:\\a.txt' to itself\r\n",
     1, {"a.txt": b"alpha\n"}),
    ("copy onto itself spelled with ..", {"a.txt": b"alpha\n", "sub": DIR}, b"COPY sub\\..\\a.txt a.txt >d:\\out.txt\r\n",
     b"Cannot copy 'a.txt' to itself\r\n", 0, {"a.txt": b"alpha\n"}),
    ("append", AB, b"COPY a.txt+b.txt c.txt >d:\\out.txt\r\n", b"c:\\a.txt => c.txt\r\nc:\\b.txt =>> c.txt\r\n",
     0, {"c.txt": b"alpha\nbeta\n"}),
    ("append onto the first source", AB, b"COPY a.txt+b.txt a.txt >d:\\out.txt\r\n",
     b"Cannot copy 'a.txt' to itself\r\nc:\\b.txt =>> a.txt\r\n", 0, {"a.txt": b"alpha\nbeta\n"}),
    ("overwrite yes", AB, b"COPY a.txt b.txt >d:\\out.txt\ny", b"c:\\a.txt => b.txt\r\n", 0, {"b.txt": b"alpha\n"}),
    ("overwrite enter", AB, b"COPY a.txt b.txt >d:\\out.txt\n\r", b"c:\\a.txt => b.txt\r\n", 0, {"b.txt": b"alpha\n"}),
    ("overwrite no", AB, b"COPY a.txt b.txt >d:\\out.txt\nn", b"", 0, {"b.txt": b"beta\n"}),
    ("overwrite quit", AB, b"COPY a.txt b.txt >d:\\out.txt\nq", b"", 1, {"b.txt": b"beta\n"}),
    ("overwrite /Y", AB, b"COPY /Y a.txt b.txt >d:\\out.txt\r\n", b"c:\\a.txt => b.txt\r\n", 0, {"b.txt": b"alpha\n"}),
    ("append refused", dict(AB, **{"c.txt": b"keep\n"}), b"COPY a.txt+b.txt c.txt >d:\\out.txt\nn", b"",
     0, {"c.txt": b"keep\n"}),
    ("append quit", dict(AB, **{"c.txt": b"keep\n"}), b"COPY a.txt+b.txt c.txt >d:\\out.txt\nq", b"",
     1, {"c.txt": b"keep\n"}),
    ("into a directory, all", dict(AB, **{"t/a.txt": b"old", "t/b.txt": b"old"}),
     b"COPY *.txt t >d:\\out.txt\na", b"c:\\b.txt => t\\b.txt\r\nc:\\a.txt => t\\a.txt\r\n",
     0, {"t/a.txt": b"alpha\n", "t/b.txt": b"beta\n"}),
    ("into a directory, quit", dict(AB, **{"t/a.txt": b"old", "t/b.txt": b"old"}),
     b"COPY *.txt t >d:\\out.txt\nq", b"", 1, {"t/a.txt": b"old", "t/b.txt": b"old"}),
    ("onto a drive alone", AB, b"COPY a.txt e: >d:\\out.txt\r\n", b"c:\\a.txt => e:\\a.txt\r\n",
     0, {"../e/a.txt": b"alpha\n"}),
    ("hidden source", {".hidden": b"h"}, b"COPY .hidden x.txt >d:\\out.txt\r\n", b"", 0, {"x.txt": ABSENT}),
]

MOVE_CASES = [
    ("rename", AB, b"MOVE a.txt c.txt >d:\\out.txt\r\n", b"c:\\a.txt => c.txt\r\n",
     0, {"a.txt": ABSENT, "c.txt": b"alpha\n"}),
    ("onto an existing file", AB, b"MOVE a.txt b.txt >d:\\out.txt\r\n", b"Destination file (b.txt) already exists.\r\n",
     1, {"a.txt": b"alpha\n", "b.txt": b"beta\n"}),
    ("into a directory", dict(AB, **{"t/a.txt": b"old"}), b"MOVE *.txt t >d:\\out.txt\r\n",
     b"c:\\b.txt => t\\b.txt\r\nDestination file (t\\a.txt) already exists.\r\n",
     1, {"a.txt": b"alpha\n", "b.txt": ABSENT, "t/b.txt": b"beta\n", "t/a.txt": b"old"}),
    ("several onto one", AB, b"MOVE *.txt x.txt >d:\\out.txt\r\n",
     b"Cannot move multiple files to a single destination.\r\n", 1, {"a.txt": b"alpha\n", "x.txt": ABSENT}),
    ("into a missing folder", AB, b"MOVE a.txt nodir\\x.txt >d:\\out.txt\r\n",
     b"c:\\a.txt => nodir\\x.txt\r\nMOVE failed\r\n", 1, {"a.txt": b"alpha\n", "nodir": ABSENT}),
    ("where it is", AB, b"MOVE a.txt >d:\\out.txt\r\n", b"", 0, {"a.txt": b"alpha\n"}),
    ("no match", {"t": DIR}, b"MOVE *.xyz t >d:\\out.txt\r\n", b"", 0, {}),
]

TMP3 = {"1.tmp": b"1", "2.tmp": b"2", "3.tmp": b"3"}
DEL_CASES = [
    ("three", TMP3, b"DEL *.tmp >d:\\out.txt\r\n", b"3 files removed.\r\n",
     0, {"1.tmp": ABSENT, "2.tmp": ABSENT, "3.tmp": ABSENT}),
    ("one", TMP3, b"ERASE 2.tmp >d:\\out.txt\r\n", b"one file removed.\r\n", 0, {"2.tmp": ABSENT, "1.tmp": b"1"}),
    ("no match", TMP3, b"DEL *.xyz >d:\\out.txt\r\n", b"Required parameter missing.\r\n", 1, {"1.tmp": b"1"}),
    ("ask, no to all", TMP3, b"DEL /P *.tmp >d:\\out.txt\nnnn", b"Required parameter missing.\r\n",
     1, {"1.tmp": b"1", "2.tmp": b"2", "3.tmp": b"3"}),
    ("ask, all, verbose", TMP3, b"DEL /P /V *.tmp >d:\\out.txt\na",
     b"Deleting file \"c:\\3.tmp\".\r\nDeleting file \"c:\\2.tmp\".\r\nDeleting file \"c:\\1.tmp\".\r\n"
     b"3 files removed.\r\n", 0, {"1.tmp": ABSENT, "2.tmp": ABSENT, "3.tmp": ABSENT}),
    ("ask, quit", TMP3, b"DEL *.tmp /P >d:\\out.txt\nyq", b"", 1, {"3.tmp": ABSENT, "2.tmp": b"2", "1.tmp": b"1"}),
    ("directory, enter", {"sub/x.txt": b"x"}, b"DEL sub >d:\\out.txt\n\r", b"", 1, {"sub/x.txt": b"x"}),
    ("directory, yes", {"sub/x.txt": b"x", "sub/.keep": b"k"}, b"DEL sub >d:\\out.txt\ny", b"one file removed.\r\n",
     0, {"sub/x.txt": ABSENT, "sub/.keep": b"k"}),
    ("hidden named", {".hidden": b"h"}, b"DEL .hidden >d:\\out.txt\r\n", b"Required parameter missing.\r\n",
     1, {".hidden": b"h"}),
]

TREE = {"tree/a.txt": b"a", "tree/sub/b.txt": b"b", "tree/sub/deeper": DIR}
WIPEDIR_CASES = [
    ("tree", TREE, b"WIPEDIR tree >d:\\out.txt\r\n",
     b"Deleting file \"tree\\sub\".\r\nDeleting file \"tree\\sub\\deeper\".\r\n"
     b"Deleting file \"tree\\sub\\b.txt\".\r\nDeleting file \"tree\\a.txt\".\r\n", 0, {"tree": ABSENT}),
    ("hidden file stays", {"tree/a.txt": b"a", "tree/.keep": b"k"}, b"WIPEDIR tree >d:\\out.txt\r\n",
     b"Deleting file \"tree\\a.txt\".\r\nWIPEDIR failed for 'tree'.\r\n", 1, {"tree/.keep": b"k", "tree/a.txt": ABSENT}),
    ("second missing", {"one/a.txt": b"a"}, b"WIPEDIR one two >d:\\out.txt\r\n",
     b"Deleting file \"one\\a.txt\".\r\nWIPEDIR failed for 'two'.\r\n", 1, {"one": ABSENT}),
]

TYPE_CASES = [
    ("two files", AB, b"TYPE a.txt b.txt >d:\\out.txt\r\n", b"alpha\n\r\nbeta\n\r\n", 0, {}),
    ("no match", AB, b"TYPE *.xyz >d:\\out.txt\r\n", b"", 0, {}),
    ("no argument", AB, b"TYPE >d:\\out.txt\r\n", b"", 0, {}),
    ("hidden named", {".hidden": b"h"}, b"TYPE .hidden >d:\\out.txt\r\n", b"", 0, {}),
    # Each 4096-byte chunk is written up to its first NUL byte.
    ("nul byte", {"n.bin": b"x" * 10 + b"\0" + b"y" * 5000}, b"TYPE n.bin >d:\\out.txt\r\n",
     b"x" * 10 + b"y" * (5011 - 4096) + b"\r\n", 0, {}),
    ("exactly one chunk", {"k.bin": b"z" * 4096}, b"TYPE k.bin >d:\\out.txt\r\n", b"z" * 4096 + b"\r\n", 0, {}),
]


def limit_file_size():
    """In the shell's process before it starts: no file grows past 16 KiB,
    and a write past that fails instead of ending the process."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


class FileCommandsTest(unittest.TestCase):
    def setUp(self):
        self.machine = vornrun.Machine(drives="cde")
        self.base = self.machine.root
        self.drives = self.machine.drives

    def tearDown(self):
        self.machine.close()

    def host(self, name):
        return os.path.join(self.drives["c"], name)

    def make(self, files):
        for name, content in files.items():
            path = self.host(name)
            if content is DIR:
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)

    def shell(self, data):
        """Runs the shell on the input; (d:\\out.txt or None, console output)."""
        result = self.machine.run("command", data)
        self.assertEqual(result.stderr, b"")
        out = os.path.join(self.drives["d"], "out.txt")
        if not os.path.exists(out):
            return None, result.stdout
        with open(out, "rb") as f:
            output = f.read()
        os.remove(out)
        return output, result.stdout

    def check_files(self, files):
        for name, content in files.items():
            path = self.host(name)
            if content is ABSENT:
                self.assertFalse(os.path.lexists(path), name)
            elif content is DIR:
                self.assertTrue(os.path.isdir(path), name)
            else:
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), content, name)

    def run_cases(self, cases):
        for name, before, data, expected, result, after in cases:
            with self.subTest(case=name):
                self.tearDown()
                self.setUp()
                self.make(before)
                output, _ = self.shell(data + b"ECHO %ERRORLEVEL% >d:\\rc.txt\r\n")
                self.assertEqual(output, expected)
                with open(os.path.join(self.drives["d"], "rc.txt"), "rb") as f:
                    self.assertEqual(f.read().split(), [b"%d" % result])
                self.check_files(after)

    def test_directory_commands(self):
        self.run_cases(CD_CASES)

    def test_copy(self):
        self.run_cases(COPY_CASES)

    def test_move(self):
        self.run_cases(MOVE_CASES)

    def test_delete(self):
        self.run_cases(DEL_CASES)

    def test_wipedir(self):
        self.run_cases(WIPEDIR_CASES)

    def test_type(self):
        self.run_cases(TYPE_CASES)

    def test_copy_questions(self):
        """All answered once stops the questions; a hard link is the same file."""
        self.make(dict(AB, **{"t/a.txt": b"old", "t/b.txt": b"old"}))
        _, console = self.shell(b"COPY *.txt t >d:\\out.txt\na")
        self.assertEqual(console.count(b"Overwrite '"), 1)
        os.link(self.host("a.txt"), self.host("link.txt"))
        output, console = self.shell(b"COPY a.txt link.txt >d:\\out.txt\r\n")
        self.assertEqual(output, b"Cannot copy 'link.txt' to itself\r\n")
        self.assertNotIn(b"Overwrite '", console)
        self.check_files({"a.txt": b"alpha\n"})

    def test_copy_compares_with_cmp(self):
        self.make({"big.bin": os.urandom(3 * 4096 + 17)})
        self.shell(b"COPY big.bin copy.bin\r\n")
        subprocess.run(["cmp", self.host("big.bin"), self.host("copy.bin")], check=True, timeout=30)

    def test_failed_overwrite_keeps_the_old_file(self):
        """A drive too full for the new copy (files past 16 KiB cannot be
        written): COPY, MOVE across drives and UNZIP fail and leave the old
        file, the source and nothing else."""
        six, two = os.urandom(6000), os.urandom(20000)
        self.make({"six.bin": six, "two.bin": two})
        with zipfile.ZipFile(self.host("two.zip"), "w") as archive:
            archive.writestr("old.bin", two)
        lines = [b"COPY six.bin e:\\old.bin", b"COPY /Y two.bin e:\\old.bin", b"MOVE two.bin e:\\new.bin",
                 b"UNZIP two.zip e:\\"]
        result = subprocess.run([os.path.join(vornrun.BIN, "command")], input=b"\r\n".join(lines) + b"\r\n",
                                capture_output=True, cwd=self.drives["c"], timeout=30,
                                env=self.machine.environment(), preexec_fn=limit_file_size)
        self.assertEqual(result.stdout.count(b"COPY failed\r\n"), 1, result.stdout)
        self.assertIn(b"MOVE failed\r\n", result.stdout)
        self.assertIn(b"Unpack failed: e:\\old.bin\r\n", result.stdout)
        self.assertEqual(os.listdir(self.drives["e"]), ["old.bin"])
        with open(os.path.join(self.drives["e"], "old.bin"), "rb") as f:
            self.assertEqual(f.read(), six)
        self.check_files({"two.bin": two})

    def test_wipedir_leaves_link_targets(self):
        outside = os.path.join(self.base, "outside")
        os.mkdir(outside)
        with open(os.path.join(outside, "keep.txt"), "wb") as f:
            f.write(b"keep")
        self.make({"tree/a.txt": b"a", "inside/keep.txt": b"keep"})
        os.symlink(outside, self.host("tree/out"))
        os.symlink(self.host("inside"), self.host("tree/in"))
        os.symlink(os.path.join(outside, "keep.txt"), self.host("tree/file"))
        os.symlink(self.host("inside"), self.host("named"))
        self.shell(b"WIPEDIR tree\r\n")
        self.check_files({"tree": ABSENT, "inside/keep.txt": b"keep"})
        self.assertTrue(os.path.exists(os.path.join(outside, "keep.txt")))
        # A link named as the tree is not entered.
        output, _ = self.shell(b"WIPEDIR named >d:\\out.txt\r\n")
        self.assertEqual(output, b"WIPEDIR failed for 'named'.\r\n")
        self.check_files({"inside/keep.txt": b"keep"})


if __name__ == "__main__":
    unittest.main()
