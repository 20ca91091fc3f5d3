#!/usr/bin/env python3
"""ftpserver against vsftpd on loopback, side by side.

Measures, each as the time ftpserver takes over the time vsftpd takes in the
same round (above 1 is slower), rounds alternating which server goes first:
  greeting      connect to the 220 line (median of 100 connections)
  sessions      1,000 sessions opened and closed in a row (ftplib, QUIT)
  RETR, STOR    one file of --size-mib MiB with curl (median of 5)
  concurrent    --clients curl clients each fetching a 32 MiB file at once
                (median of 5)
  small         --small small files fetched on one session (ftplib)
  small+tw      the same with thousands of loopback sockets in TIME_WAIT
Prints every round's ratios, their median and their largest value, and the
servers' peak resident memory.

  bench_ftp.py [--rounds 3] [--size-mib 1024] [--small 2000] [--clients 32]

VORN_BIN names the folder of the built programs (default build/bin); build
them as Release first. vsftpd must be installed (Debian's package:
`apt-get install vsftpd`); the script only runs it, on a loopback port with a
configuration of its own. Nothing outside a temporary folder is touched.
"""
import argparse
import ftplib
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("VORN_BIN", os.path.join(HERE, "../../build/bin"))
VSFTPD = "/usr/sbin/vsftpd"
SESSIONS = 1000
GREETINGS = 100
TIME_WAIT_SOCKETS = 5000
SETTLED_TIME_WAIT = 8000  # a round starts once fewer sockets than this are left in TIME_WAIT
TRANSFERS = 5  # each round takes the median of this many large transfers


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, process):
    for _ in range(200):
        if process.poll() is not None:
            sys.exit(f"server ended with {process.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit("server did not listen")


class PeakMemory(threading.Thread):
    """Samples VmRSS of a process and its children (KiB) until stopped."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.running = pid, 0, True

    def tree(self):
        pids, todo = [], [self.pid]
        while todo and len(pids) < 10000:
            pid = todo.pop()
            pids.append(pid)
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    todo += [int(p) for p in f.read().split()]
            except OSError:
                pass
        return pids

    def run(self):
        while self.running:
            total = 0
            for pid in self.tree():
                try:
                    with open(f"/proc/{pid}/status") as f:
                        for line in f:
                            if line.startswith("VmRSS:"):
                                total += int(line.split()[1])
                except OSError:
                    pass
            self.peak = max(self.peak, total)
            time.sleep(0.05)


class Server:
    def __init__(self, name, user, password, command, env=None):
        self.name, self.user, self.password = name, user, password
        self.port = None
        self.command, self.env = command, env

    def url(self, path):
        return f"ftp://{self.user}:{self.password}@127.0.0.1:{self.port}/{path}"

    def start(self):
        self.process = subprocess.Popen(self.command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_listening(self.port, self.process)
        self.memory = PeakMemory(self.process.pid)
        self.memory.start()

    def stop(self):
        self.memory.running = False
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(5)


def ftpserver(work, data):
    port = free_port()
    accounts = os.path.join(work, "accounts")
    with open(accounts, "w") as f:
        f.write("bench\tbench-pw\tc:\\\n")
    os.chmod(accounts, 0o600)
    machine = os.path.join(work, "machine")
    with open(machine, "w") as f:
        f.write(f"drive.c = {data}\nnet.bind = 127.0.0.1\nnet.port.21 = {port}\n"
                f"net.port.2100 = 0\nftp.accounts = {accounts}\nftp.sessions = 2000\n")
    server = Server("ftpserver", "bench", "bench-pw", [os.path.join(BIN, "ftpserver")],
                    dict(os.environ, VORN_MACHINE=machine))
    server.port = port
    return server


def vsftpd(work, data):
    port = free_port()
    empty = os.path.join(work, "vsftpd-empty")
    os.makedirs(empty, exist_ok=True)
    config = os.path.join(work, "vsftpd.conf")
    with open(config, "w") as f:
        f.write(f"listen=YES\nlisten_address=127.0.0.1\nlisten_port={port}\nbackground=NO\n"
                f"anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nanon_root={data}\n"
                f"write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                f"anon_other_write_enable=YES\nanon_umask=022\nseccomp_sandbox=NO\n"
                f"secure_chroot_dir={empty}\nmax_clients=2000\nmax_per_ip=2000\n"
                f"pasv_enable=YES\npasv_address=127.0.0.1\nxferlog_enable=NO\nuse_localtime=YES\n")
    server = Server("vsftpd", "anonymous", "bench", [VSFTPD, config])
    server.port = port
    return server


def curl(*args):
    subprocess.run(["curl", "-sS", "--disable-epsv", "--disable-eprt", *args], check=True,
                   stdout=subprocess.DEVNULL)


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def median_time(action, repeats=TRANSFERS):
    return statistics.median(timed(action) for _ in range(repeats))


def greeting(server):
    """The median time from connect to the 220 line."""
    times = []
    for _ in range(GREETINGS):
        start = time.perf_counter()
        with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
            line = s.makefile("rb").readline()
        times.append(time.perf_counter() - start)
        if not line.startswith(b"220"):
            sys.exit(f"{server.name}: no greeting: {line!r}")
    return statistics.median(times)


def sessions(server):
    for _ in range(SESSIONS):
        f = ftplib.FTP()
        f.connect("127.0.0.1", server.port, timeout=30)
        f.quit()


def small_files(server, count):
    session = ftplib.FTP()
    session.connect("127.0.0.1", server.port, timeout=30)
    session.login(server.user, server.password)
    session.cwd("small")
    for i in range(count):
        session.retrbinary(f"RETR s{i}.txt", lambda block: None)
    session.quit()


def fill_time_wait(count):
    """Leaves `count` loopback sockets in TIME_WAIT (the connecting side closes first)."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1024)
        address = listener.getsockname()
        for _ in range(count):
            client = socket.create_connection(address, timeout=5)
            accepted, _ = listener.accept()
            client.close()
            accepted.close()


def time_wait_count():
    with open("/proc/net/tcp") as f:
        return sum(1 for line in f if line.split()[3:4] == ["06"])


def settle():
    """Waits (at most 90 s) until the sockets of earlier rounds have left TIME_WAIT,
    so that no round runs short of ports."""
    deadline = time.monotonic() + 90
    while time_wait_count() >= SETTLED_TIME_WAIT and time.monotonic() < deadline:
        time.sleep(1)


def concurrent(server, clients):
    threads = [threading.Thread(target=curl, args=(server.url("share.bin"), "-o", "/dev/null"))
               for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(600)


def measure(server, work, data, args):
    """Seconds of each measure for one server in one round."""
    big = os.path.join(work, "big.bin")
    upload = os.path.join(data, "up", f"big-{server.name}.bin")

    def store():
        curl("-T", big, server.url(f"up/big-{server.name}.bin"))
        if os.path.getsize(upload) != os.path.getsize(big):
            sys.exit(f"{server.name}: upload incomplete")
        os.remove(upload)

    times = {"greeting": greeting(server), "sessions": timed(lambda: sessions(server)),
             "RETR": median_time(lambda: curl(server.url("big.bin"), "-o", "/dev/null")),
             "STOR": median_time(store),
             "concurrent": median_time(lambda: concurrent(server, args.clients))}
    times["small"] = timed(lambda: small_files(server, args.small))
    fill_time_wait(TIME_WAIT_SOCKETS)
    times["small+tw"] = timed(lambda: small_files(server, args.small))
    return times


def prepare(work, args):
    data = os.path.join(work, "data")
    os.makedirs(os.path.join(data, "small"))
    os.makedirs(os.path.join(data, "up"))
    os.chmod(os.path.join(data, "up"), 0o777)
    with open(os.path.join(work, "big.bin"), "wb") as f:
        for _ in range(args.size_mib):
            f.write(os.urandom(2**20))
    os.link(os.path.join(work, "big.bin"), os.path.join(data, "big.bin"))
    with open(os.path.join(data, "share.bin"), "wb") as f:
        f.write(os.urandom(32 * 2**20))
    for i in range(args.small):
        with open(os.path.join(data, "small", f"s{i}.txt"), "w") as f:
            f.write(f"small file {i}\n")
    os.chmod(data, 0o555)  # vsftpd refuses a writable anonymous root
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--small", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=32)
    args = parser.parse_args()
    if not os.path.exists(VSFTPD):
        sys.exit("vsftpd is not installed (apt-get install vsftpd)")
    work = tempfile.mkdtemp(prefix="vorn-ftp-bench-")
    try:
        data = prepare(work, args)
        servers = [ftpserver(work, data), vsftpd(work, data)]
        for server in servers:
            server.start()
        ratios = {}
        try:
            for round_number in range(args.rounds):
                order = servers if round_number % 2 == 0 else servers[::-1]
                times = {}
                for server in order:
                    settle()
                    times[server.name] = measure(server, work, data, args)
                for key, mine in times["ftpserver"].items():
                    ratios.setdefault(key, []).append(mine / times["vsftpd"][key])
                print(f"round {round_number + 1}: " + "  ".join(f"{k} {v[-1]:.2f}" for k, v in ratios.items()),
                      flush=True)
        finally:
            for server in servers:
                server.stop()
        print(f"\n{'measure':12} {'median':>8} {'largest':>8}   (ftpserver time / vsftpd time)")
        for key, values in ratios.items():
            print(f"{key:12} {statistics.median(values):8.2f} {max(values):8.2f}")
        print(f"peak RSS MiB: " + ", ".join(f"{s.name} {s.memory.peak / 1024:.0f}" for s in servers))
    finally:
        os.chmod(os.path.join(work, "data"), 0o755)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
