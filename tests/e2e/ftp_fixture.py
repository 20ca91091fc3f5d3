"""Runs ftpserver on loopback with a temporary machine file and drive C:."""
import os
import socket
import subprocess
import time

import vornrun

USER, PASSWORD = "tester", "s3cret-pw"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class FtpServer:
    """One server process: start() waits until it listens, stop() ends it by pid."""

    def __init__(self, passive_port=0, accounts=None, root="c:\\", keys=None):
        self.port = free_port()
        self.passive_port = passive_port
        self.machine = vornrun.Machine(keys={"net.bind": "127.0.0.1", "net.port.21": self.port,
                                             "net.port.2100": passive_port, "ftp.accounts": "accounts",
                                             **(keys or {})})
        self.dir = self.machine.root
        self.drive = self.machine.path("c")
        self.accounts_path = os.path.join(self.dir, "accounts")
        if accounts is None:
            accounts = f"# test account\n{USER}\t{PASSWORD}\t{root}\n"
        self.write_accounts(accounts)
        self.process = None
        self.log_path = os.path.join(self.dir, "log")

    def write_accounts(self, text, mode=0o600):
        with open(self.accounts_path, "w") as f:
            f.write(text)
        os.chmod(self.accounts_path, mode)

    def path(self, *names):
        return os.path.join(self.drive, *names)

    def run_to_end(self, timeout=10):
        """Runs a server that is expected to refuse to start: (exit code, stderr)."""
        done = subprocess.run([os.path.join(vornrun.BIN, "ftpserver")], env=self.env(), capture_output=True,
                              text=True, timeout=timeout)
        return done.returncode, done.stderr

    def env(self):
        return self.machine.environment()

    def start(self):
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([os.path.join(vornrun.BIN, "ftpserver")], env=self.env(),
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("ftpserver ended: " + self.read_log())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("ftpserver did not listen")

    def read_log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        if self.process:
            self.log.close()
        self.machine.close()


class RawClient:
    """A control connection that sends raw bytes and reads reply lines."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.file = self.sock.makefile("rb")
        self.greeting = self.line()

    def line(self):
        return self.file.readline().decode("latin-1")

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def ask(self, command):
        self.send(command + "\r\n")
        return self.line()

    def code(self, command):
        return self.ask(command)[:3]

    def close(self):
        self.file.close()
        self.sock.close()
