"""Batch files, CALL, COMMAND and the start-up batch file, through pipes."""
import unittest

import vornrun


def run(input, files=None, keys=None):
    """Runs the shell on a machine holding `files` (name -> text on drive c)."""
    with vornrun.Machine(keys=keys) as machine:
        for name, text in (files or {}).items():
            machine.write("c", name, text)
        return machine.run("command", input)


class BatchTest(unittest.TestCase):
    def test_parameters_and_echo(self):
        cases = [
            # file text, line typed, expected output (prompt and echoed line included)
            ("echo %0 %1 %2 %3\r\n", b"x a b",
             b"c:\\>echo x.bat a b \r\nx.bat a b \r\n\r\n"),
            ("echo 100% %1%\n", b"x 7",
             b"c:\\>echo 100% 7%\n100\r\n"),
            ("echo %%1 %9\n", b"x a",
             b"c:\\>echo %%1 \n%1 \r\n"),
            ("echo %1 %2\n", b'x "a b" /x c',
             b"c:\\>echo a b c\na b c\r\n"),
            ("echo off\necho quiet\n", b"x",
             b"c:\\>echo off\n\r\nquiet\r\n\r\n\r\nc:\\>"),
            ("echo one\nexit\necho two\n", b"x",
             b"c:\\>echo one\none\r\n\r\nc:\\>exit\n\r\nc:\\>"),
        ]
        for text, line, expected in cases:
            with self.subTest(text=text, line=line):
                result = run(line + b"\r\n", {"x.bat": text})
                self.assertIn(expected, result.stdout)
                self.assertNotIn(b"two", result.stdout)
                self.assertEqual(result.code, 0)

    def test_no_prompt_after_the_last_line(self):
        for text, line in (("echo one\r\n", b"echo one\r\n"), ("echo one", b"echo one\n")):
            with self.subTest(text=text):
                result = run(b"echo off\r\nx\r\n", {"x.bat": text})
                body = result.stdout.split(b"x\r\n", 1)[1]
                # The caller's echo is off: the only prompt is the batch's own.
                self.assertEqual(body, b"c:\\>" + line + b"one\r\n\r\n\r\n")

    def test_call_and_command(self):
        files = {"x.bat": "echo [%1][%2]\n"}
        cases = [
            (b"call x a b\r\n", b"[a][b]\r\n", b""),
            (b"command /c echo hi\r\n", b"hi\r\n", b""),
            (b"command /c x c\r\n", b"[c][]\r\n", b""),
            (b"command /c=x\r\n", b"", b"Option 'c' cannot have an argument\r\n"),
            (b"call /?\r\n", b"Calls one batch program from another.\r\n", b""),
            (b"command\r\necho inner\r\nexit\r\necho outer\r\n", b"inner\r\n\r\nc:\\>exit\r\n\r\nc:\\>echo outer", b""),
        ]
        for line, expected, error in cases:
            with self.subTest(line=line):
                result = run(line, files)
                self.assertIn(expected, result.stdout)
                self.assertEqual(result.stderr, error)

    def test_interactive_command_in_a_batch_file_ends_with_it(self):
        result = run(b"x\r\necho done\r\n", {"x.bat": "command\necho inner\n"})
        self.assertIn(b"inner\r\n", result.stdout)
        self.assertIn(b"done\r\n", result.stdout)
        self.assertEqual(result.code, 0)

    def test_self_calling_batch_file_stops(self):
        result = run(b"echo off\r\nloop\r\necho done\r\n", {"loop.bat": "echo off\nloop\n"})
        self.assertEqual(result.stderr, b'Batch files nested too deeply - "loop.bat" not run.\r\n')
        self.assertIn(b"done\r\n", result.stdout)

    def test_nested_sessions_stop(self):
        for line in (b"command\r\n", b"command /c command\r\n", b"call command\r\n"):
            with self.subTest(line=line):
                result = run(b"echo off\r\n" + line * 100 + b"echo deep\r\n")
                self.assertIn(b"Sessions nested too deeply - command not run.\r\n", result.stderr)
                self.assertIn(b"deep\r\n", result.stdout)
                self.assertEqual(result.code, 0)

    def test_startup_batch_file(self):
        cases = [
            ({"autoexec.bat": "echo from bat\n", "autoexec.cmd": "echo from cmd\n"}, b"from bat", b"from cmd"),
            ({"autoexec.cmd": "echo from cmd\n"}, b"from cmd", b"from bat"),
        ]
        for files, present, absent in cases:
            with self.subTest(files=sorted(files)):
                result = run(b"", files)
                self.assertIn(b"c:\\>echo " + present + b"\n" + present + b"\r\n", result.stdout)
                self.assertNotIn(absent, result.stdout)
        result = run(b"", {"autoexec.bat": "echo from bat\n"}, keys={"env.COMSPEC": "c:\\command.exe"})
        self.assertNotIn(b"from bat", result.stdout)


if __name__ == "__main__":
    unittest.main()
