"""ECHO, SET, PATH, PROMPT, DATE, TIME, WAIT, PAUSE, REM and the drive change,
through pipes, on a machine whose clock stands still."""
import unittest

import vornrun

CLOCK = {"clock": "2024-03-05 09:05:07"}


def run(input, files=None, keys=None):
    """The shell's output after its start-up (banner and command list)."""
    with vornrun.Machine(keys=dict(CLOCK, **(keys or {}))) as machine:
        for name, text in (files or {}).items():
            machine.write("c", name, text)
        result = machine.run("command", input)
    start = result.stdout.index(b"\r\n\r\nc:\\>") + 4
    return vornrun.Result(result.stdout[start:], result.stderr, result.code)


def quiet(lines):
    """Input that turns the prompt off first; each line ends with CR LF."""
    return b"".join(line + b"\r\n" for line in [b"echo off"] + lines)


class ConsoleCommandTest(unittest.TestCase):
    def test_echo(self):
        cases = [
            (b"echo", b"echo\r\nECHO is ON\r\n", b""),
            (b"echo Off\r\necho", b"echo\r\nECHO is OFF\r\n", b""),
            (b"echo ONE", b"echo ONE\r\nONE\r\n", b""),
            (b"echo.", b"echo.\r\n.\r\n", b""),
            (b"echo /x", b"echo /x\r\nECHO is ON\r\n", b"Invalid switch. - /x\r\n"),
            (b"echo %%d %%s", b"echo %%d %%s\r\n%d %s\r\n", b""),
        ]
        for line, expected, error in cases:
            with self.subTest(line=line):
                result = run(line + b"\r\n")
                self.assertIn(expected, result.stdout)
                self.assertEqual(result.stderr, error)

    def test_wait_rem_pause_and_drive(self):
        cases = [
            # line, stdout after the echoed line, stderr, %ERRORLEVEL%
            (b"wait 0", b"\r\n", b"", b"0"),
            (b"wait 5ms", b"\r\n", b"", b"0"),
            (b"wait abc", b"\r\n", b"Syntax error.\r\n", b"1"),
            (b"wait -1", b"\r\n", b"Syntax error.\r\n", b"1"),
            (b"wait 99999999999", b"\r\n", b"Syntax error.\r\n", b"1"),
            (b"rem any /x text", b"\r\n", b"", b"0"),
            (b"rem /?", b"Records comments (remarks) in a batch file or CONFIG.SYS.\r\n\r\nREM [comment]\r\n\r\n",
             b"", b"1"),
            (b"pause\r\nk", b"\r\n\r\n", b"Press any key to continue . . .", b"0"),
            (b"pause Go on\r\nk", b"\r\n\r\n", b"Go on\r\n", b"0"),
            (b"q:", b"Invalid drive Q:.\r\n", b"", b"1"),
            (b"c:", b"\r\n", b"", b"0"),
        ]
        for line, output, error, level in cases:
            with self.subTest(line=line):
                result = run(quiet([line, b"echo [%errorlevel%]"]))
                self.assertIn(line.split(b"\r\n")[0] + b"\r\n" + output, result.stdout)
                self.assertIn(b"[" + level + b"]", result.stdout)
                self.assertEqual(result.stderr, error)


class EnvironmentCommandTest(unittest.TestCase):
    def test_set(self):
        cases = [
            # lines, expected in stdout, stderr
            ([b"set x=1", b"set /c lower=2", b"set a=b=c", b"set"],
             b"set\r\nA=b=c\r\nlower=2\r\nX=1\r\nCOMSPEC=c:\\command.exe\r\nPATH=c:\\bin\r\n\r\n", b""),
            ([b"set x=1", b"set x=", b"set y=1", b"set y=   ", b"set"],
             b"set\r\nCOMSPEC=c:\\command.exe\r\nPATH=c:\\bin\r\n\r\n", b""),
            ([b"set x"], b"set x\r\n\r\n", b"Syntax error.\r\n"),
            ([b"set =1"], b"set =1\r\n\r\n", b"Syntax error.\r\n"),
            ([b"set /Q x=1", b"echo [%x%]"], b"[]", b"Invalid switch. - /Q\r\n"),
            ([b"set /p x=Name? ", b"abc", b"echo [%x%]"], b"Name? \r\necho [%x%]\r\n[abc]\r\n", b""),
            ([b"set x=1", b"set /p x=Name? ", b"", b"echo [%x%]"], b"[]", b""),
        ]
        for lines, expected, error in cases:
            with self.subTest(lines=lines):
                result = run(quiet(lines), keys={"env.PATH": "c:\\bin"})
                self.assertIn(expected, result.stdout)
                self.assertEqual(result.stderr, error)

    def test_answers_at_the_end_of_the_input(self):
        # The batch file runs after the last byte of the input was read.
        for line in (b"set /p x=Name? ", b"date", b"time"):
            with self.subTest(line=line):
                result = run(b"x\r\n", {"x.bat": "echo off\n" + line.decode() + "\necho [%errorlevel%]\n"})
                self.assertIn(b"[3]", result.stdout)

    def test_path(self):
        cases = [
            ([b"path"], b"path\r\nNo search path defined.\r\n"),
            ([b"path=c:\\bin;d:\\tools;", b"path"], b"path\r\nPATH=c:\\bin;d:\\tools\r\n"),
            ([b"path c:\\x", b"set"], b"PATH=c:\\x\r\n"),
            ([b"path=c:\\bin", b"path ;", b"path"], b"path\r\nPATH=\r\n"),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertIn(expected, run(quiet(lines)).stdout)

    def test_prompt(self):
        cases = [
            (b"prompt [$t;$d;$p;$v;$n;$g;$l;$b;$q;$$;$_;$e;$h;$x;$]",
             b"[09.05.07,000;2024-03-05;c:\\;command;C;>;<;|;=;$;\n;\x1b;\x08;;"),
            (b"prompt $N$G$", b"C>"),
            (b"prompt x\r\nprompt", b"c:\\>"),
        ]
        for line, shown in cases:
            with self.subTest(line=line):
                result = run(line + b"\r\necho\r\n")
                self.assertIn(shown + b"echo\r\nECHO is ON", result.stdout)


class DateTimeCommandTest(unittest.TestCase):
    def test_date(self):
        cases = [
            ([b"date /d"], b"Current date is 2024-03-05\r\n\r\n"),
            ([b"date", b"24-4-6", b"date /d"],
             b"Current date is 2024-03-05\r\nEnter new date ([cc]yy-mm-dd): \r\n"
             b"date /d\r\nCurrent date is 2024-04-06\r\n"),
            ([b"date 2024-13-45", b"2023-02-29", b"99.12.31", b"date /d"],
             b"Invalid date.\r\nEnter new date ([cc]yy-mm-dd): Invalid date.\r\n"
             b"Enter new date ([cc]yy-mm-dd): \r\ndate /d\r\nCurrent date is 1999-12-31\r\n"),
            ([b"date /d 2023-02-29", b"date /d"], b"Invalid date.\r\n\r\ndate /d\r\nCurrent date is 2024-03-05\r\n"),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertIn(expected, run(quiet(lines)).stdout)

    def test_time(self):
        cases = [
            ([b"time /t"], b"Current time is 09.05.07,000\r\n\r\n"),
            ([b"time", b"1:45 P.M.", b"time /t"],
             b"Current time is 09.05.07,000\r\nEnter new time: \r\ntime /t\r\nCurrent time is 13.45.00,000\r\n"),
            ([b"time 24:00", b"10:20:30,40", b"time /t"],
             b"Invalid time.\r\nEnter new time: \r\ntime /t\r\nCurrent time is 10.20.30,400\r\n"),
            ([b"time", b"", b"time /t"], b"Enter new time: \r\ntime /t\r\nCurrent time is 09.05.07,000\r\n"),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertIn(expected, run(quiet(lines)).stdout)


if __name__ == "__main__":
    unittest.main()
