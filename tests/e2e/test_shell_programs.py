"""External programs: the search along PATH, arguments, exit codes, detached
starts and the %-expansion of the line."""
import os
import time
import unittest

import vornrun

# Prints its arguments in brackets; its exit code is its first argument when
# that is a number.
ARGS = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\nprintf '\\n'\n"
NAMED = "#!/bin/sh\nprintf '<%s>\\n' \"{}\"\n"


def named(text):
    return NAMED.replace("{}", text)


class ProgramTest(unittest.TestCase):
    def run_lines(self, machine, *lines):
        return machine.run("command", b"".join(line.encode() + b"\r\n" for line in lines))

    def test_arguments(self):
        cases = [
            ('args a "b c"', b"[a][b c]\n"),
            ("args", b"\n"),
            ("args  a   b ", b"[a][b]\n"),
            ('args ""', b"[]\n"),
            ("args a,b;c", b"[a,b;c]\n"),
            ("ARGS x", b"[x]\n"),
        ]
        with vornrun.Machine() as machine:
            machine.write("c", "args.exe", ARGS, executable=True)
            for line, expected in cases:
                with self.subTest(line=line):
                    result = self.run_lines(machine, line)
                    self.assertIn(b"\r\n" + expected + b"\r\nc:\\>", result.stdout)

    def test_exit_codes(self):
        cases = [
            ("#!/bin/sh\nexit 7\n", b"[7]"),
            ("#!/bin/sh\nexit 0\n", b"[0]"),
            ("#!/bin/sh\nkill -TERM $$\n", b"[143]"),
            ("not a program\n", b"[4294967295]"),
        ]
        for script, expected in cases:
            with self.subTest(script=script):
                with vornrun.Machine() as machine:
                    machine.write("c", "args.exe", ARGS, executable=True)
                    machine.write("c", "code.exe", script, executable=True)
                    result = self.run_lines(machine, "code", "args %ERRORLEVEL%")
                    self.assertIn(expected, result.stdout)

    def test_errorlevel_of_commands(self):
        with vornrun.Machine() as machine:
            machine.write("c", "args.exe", ARGS, executable=True)
            result = self.run_lines(machine, "args %ERRORLEVEL%", "nosuch", "args %ERRORLEVEL%", "?",
                                    "args %ERRORLEVEL%")
            self.assertEqual(result.stdout.count(b"[0]\n"), 2)
            self.assertEqual(result.stdout.count(b"[1]\n"), 1)

    def test_interrupts_reach_the_child_only(self):
        # The shell ignores SIGINT and SIGQUIT while a child runs; the child
        # has the default actions.
        cases = [
            ("#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\nexit 3\n", b"[3]"),
            ("#!/bin/sh\nkill -INT $$\nexit 3\n", b"[130]"),
        ]
        for script, expected in cases:
            with self.subTest(script=script):
                with vornrun.Machine() as machine:
                    machine.write("c", "args.exe", ARGS, executable=True)
                    machine.write("c", "intr.exe", script, executable=True)
                    result = self.run_lines(machine, "intr", "args %ERRORLEVEL%")
                    self.assertIn(expected, result.stdout)
                    self.assertEqual(result.code, 0)

    def test_child_runs_in_the_current_directory(self):
        script = "#!/bin/sh\nprintf '<%s>\\n' \"$(/bin/pwd)\"\n"
        with vornrun.Machine() as machine:
            machine.write("c", "where.exe", script, executable=True)
            machine.write("c", "sub/dir/keep", "")
            result = self.run_lines(machine, "cd sub\\dir", "c:\\where")
            self.assertIn(("<%s>\n" % os.path.realpath(machine.path("c", "sub/dir"))).encode(), result.stdout)

    def test_search_order(self):
        # Each case: files (path, text printed), the line, what must run.
        cases = [
            ([("x.com", "com"), ("x.exe", "exe")], "x", b"<com>"),
            ([("x.exe", "exe"), ("bin/x.com", "bin")], "x", b"<bin>"),
            ([("y.exe", "here"), ("bin/y.exe", "bin")], "y", b"<here>"),
            ([("bin/z.exe", "first"), ("tools/z.exe", "second")], "z", b"<first>"),
            ([("tools/w.exe", "second")], "w", b"<second>"),
            ([("tools/v.exe", "tool")], "tools\\v", b"<tool>"),
            ([("tools/v.exe", "tool")], "c:/tools/v", b"<tool>"),
            ([("tools/u.exe", "quoted")], '"tools\\u"', b"<quoted>"),
            ([("Mixed.EXE", "case")], "mixed", b"<case>"),
        ]
        for files, line, expected in cases:
            with self.subTest(line=line, files=files):
                with vornrun.Machine(keys={"env.PATH": "c:\\bin;;c:\\tools;"}) as machine:
                    for path, text in files:
                        machine.write("c", path, named(text), executable=True)
                    result = self.run_lines(machine, line)
                    self.assertIn(expected, result.stdout)

    def test_programs_before_batch_files(self):
        cases = [
            (["x.bat", "x.cmd"], b"[bat]\n"),
            (["x.cmd"], b"[cmd]\n"),
            (["x.bat", "x.exe"], b"<exe>\n"),
        ]
        for files, expected in cases:
            with self.subTest(files=files):
                with vornrun.Machine() as machine:
                    machine.write("c", "args.exe", ARGS, executable=True)
                    for name in files:
                        if name.endswith(".exe"):
                            machine.write("c", name, named("exe"), executable=True)
                        else:
                            machine.write("c", name, "c:\\args %s\r\n" % name[-3:])
                    result = self.run_lines(machine, "x")
                    self.assertIn(expected, result.stdout)

    def test_not_programs(self):
        cases = [
            ("prog.com", "prog.com"),   # prog.exe is no prog.com
            ("d", "d"),                 # a directory named d.exe
            ("t", "t"),                 # t.txt has no program extension
        ]
        with vornrun.Machine() as machine:
            machine.write("c", "prog.exe", named("prog"), executable=True)
            os.mkdir(machine.path("c", "d.exe"))
            machine.write("c", "t.txt", named("t"), executable=True)
            for line, name in cases:
                with self.subTest(line=line):
                    result = self.run_lines(machine, line)
                    self.assertIn(('Bad command or filename - "%s".\r\n' % name).encode(), result.stdout)

    def test_names_typed_with_their_extension(self):
        cases = [
            ("prog.exe", b"<prog>\n"),
            ("PROG.EXE x", b"<prog>\n"),
            ("tool.exe", b"<tool>\n"),       # along PATH
            ("x.bat a b", b"[a][b]\n"),
            ("call x.bat a b", b"[a][b]\n"),
            ("y.cmd c", b"[c]\n"),
            ("bin\\tool.exe", b"<tool>\n"),
        ]
        with vornrun.Machine(keys={"env.PATH": "c:\\bin"}) as machine:
            machine.write("c", "prog.exe", named("prog"), executable=True)
            machine.write("c", "bin/tool.exe", named("tool"), executable=True)
            machine.write("c", "args.exe", ARGS, executable=True)
            machine.write("c", "x.bat", "args %1 %2\r\n")
            machine.write("c", "y.cmd", "args %1\r\n")
            for line, expected in cases:
                with self.subTest(line=line):
                    result = self.run_lines(machine, line)
                    self.assertIn(expected, result.stdout)
                    self.assertNotIn(b"Bad command", result.stdout)

    def test_child_reads_the_rest_of_the_input(self):
        script = "#!/bin/sh\nread line\nprintf '<%s>\\n' \"$line\"\n"
        with vornrun.Machine() as machine:
            machine.write("c", "ask.exe", script, executable=True)
            result = machine.run("command", b"ask\nanswer\n?\n")
            self.assertIn(b"<answer>\n", result.stdout)
            self.assertEqual(result.stdout.count(b"Internal commands available:"), 2)

    def test_detached_start(self):
        # The program writes its session and standard input into a file and
        # fails; the line's result is 0 at once.
        # The child's PATH is the Vorn one, so host tools are named in full.
        script = ("#!/bin/sh\nPATH=/usr/bin:/bin\ncat > input.txt\n"
                  "cut -d' ' -f6 /proc/$$/stat > session.txt\nmv session.txt done.txt\nexit 5\n")
        with vornrun.Machine(keys={"env.PATH": "c:\\bin"}) as machine:
            machine.write("c", "bin/mark.exe", script, executable=True)
            machine.write("c", "args.exe", ARGS, executable=True)
            result = self.run_lines(machine, "@mark", "args %ERRORLEVEL%", "rest of input")
            self.assertIn(b"[0]\n", result.stdout)
            self.assertIn(b'"rest"', result.stdout)
            done = machine.path("c", "done.txt")
            for _ in range(200):
                if os.path.exists(done):
                    break
                time.sleep(0.05)
            self.assertTrue(os.path.exists(done))
            self.assertNotEqual(int(machine.read("c", "done.txt")), os.getsid(0))
            self.assertEqual(machine.read("c", "input.txt"), b"")

    def test_detached_start_failure(self):
        with vornrun.Machine() as machine:
            machine.write("c", "args.exe", ARGS, executable=True)
            machine.write("c", "broken.exe", "not a program\n", executable=True)
            result = self.run_lines(machine, "@broken", "args %ERRORLEVEL%")
            self.assertIn(b"[4294967295]\n", result.stdout)

    def test_expansion(self):
        cases = [
            ("args %%", b"[%]"),
            ("args 100%", b"[100%]"),
            ("args %PATH% %path%", b"[c:\\bin][c:\\bin]"),
            ("args %ERRORLEVEL%", b"[0]"),
            ("args %_CWD%", b"[C:\\]"),
            ("args [%UNDEFINED%]", b"[[]]"),
            ("args a%b", b"[ab]"),
            ("args %1", b"[%1]"),
            ("args %LONG%", b"[" + b"v" * 255 + b"]"),
            ("%NAME% x", b"[x]"),
        ]
        keys = {"env.PATH": "c:\\bin", "env.LONG": "v" * 600, "env.NAME": "args"}
        with vornrun.Machine(keys=keys) as machine:
            machine.write("c", "bin/args.exe", ARGS, executable=True)
            for line, expected in cases:
                with self.subTest(line=line):
                    result = self.run_lines(machine, line)
                    self.assertIn(expected + b"\n", result.stdout)

    def test_long_line_is_cut(self):
        with vornrun.Machine() as machine:
            machine.write("c", "args.exe", ARGS, executable=True)
            result = self.run_lines(machine, "args " + "x" * 400)
            self.assertIn(b"[" + b"x" * 250 + b"]\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
