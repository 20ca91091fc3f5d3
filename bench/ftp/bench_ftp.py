#!/usr/bin/env python3
"""ftpserver against vsftpd on loopback, side by side.

Measures, each as the time ftpserver takes over the time vsftpd takes in the
same round (above 1 is slower), rounds alternating which server goes first.
Each measure runs for both servers back to back, and the repeated large
transfers take turns one by one; an untimed transfer on each server comes
before the first round:
  greeting      connect to the 220 line (median of 100 connections)
  sessions      1,000 sessions opened and closed in a row (ftplib, QUIT)
  RETR, STOR    one file of --size-mib MiB (median of 5)
  concurrent    --clients client processes each fetching a 32 MiB file at
                once (median of 5)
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

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from timing import alternate  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("VORN_BIN", os.path.join(HERE, "../../build/bin"))
VSFTPD = "/usr/sbin/vsftpd"
SESSIONS = 1000
GREETINGS = 100
TIME_WAIT_SOCKETS = 5000
SETTLED_TIME_WAIT = 8000  # a round starts once fewer sockets than this are left in TIME_WAIT
TRANSFERS = 5  # each round takes the median of this many large transfers
TRANSFER_BLOCK = 2**20  # bytes a client asks for per read
SHARE_SIZE = 32 * 2**20  # the file each concurrent client fetches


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


def logged_in(port, user, password):
    session = ftplib.FTP()
    session.connect("127.0.0.1", port, timeout=60)
    session.login(user, password)
    session.voidcmd("TYPE I")
    return session


def retrieve(port, user, password, name):
    """Fetches `name` on a session of its own into a reused buffer; the bytes
    received. The client does no more than a read per block, so that the
    time is the server's (curl stalls for its 200 ms happy-eyeballs timer
    whenever a PASV reply is in before it polls)."""
    session = logged_in(port, user, password)
    block = memoryview(bytearray(TRANSFER_BLOCK))
    received = 0
    with session.transfercmd(f"RETR {name}") as data:
        while n := data.recv_into(block):
            received += n
    session.voidresp()
    session.quit()
    return received


def send(server, local, name):
    session = logged_in(server.port, server.user, server.password)
    with open(local, "rb") as f, session.transfercmd(f"STOR {name}") as data:
        data.sendfile(f)
    session.voidresp()
    session.quit()


def fetch(server, name, size):
    if retrieve(server.port, server.user, server.password, name) != size:
        sys.exit(f"{server.name}: {name} incomplete")


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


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
    """Seconds for `clients` client processes, started beforehand, to fetch
    share.bin each at once."""
    command = [sys.executable, os.path.abspath(__file__), "--fetch", str(server.port), server.user,
               server.password, "share.bin"]
    processes = [subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE) for _ in range(clients)]
    try:
        if any(p.stdout.readline() != b"ready\n" for p in processes):
            sys.exit("a concurrent client did not start")
        start = time.perf_counter()
        for p in processes:
            p.stdin.write(b"go\n")
            p.stdin.flush()
        sizes = [p.stdout.readline() for p in processes]
        seconds = time.perf_counter() - start
    finally:
        for p in processes:
            p.stdin.close()
            try:
                p.wait(60)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    if any(int(size or 0) != SHARE_SIZE for size in sizes):
        sys.exit(f"{server.name}: a concurrent RETR was incomplete")
    return seconds


def fetch_on_signal(port, user, password, name):
    """Client process of `concurrent`: says it is ready, fetches once its go
    line comes, then prints the bytes received."""
    print("ready", flush=True)
    if sys.stdin.readline():
        print(retrieve(int(port), user, password, name), flush=True)


def measure(order, work, data, args):
    """Seconds of each measure for each server (by name) in one round. Each
    measure runs for both servers back to back, the repeated transfers taking
    turns one by one, so that both face the same load of the machine."""
    big = os.path.join(work, "big.bin")

    def store(server):
        upload = os.path.join(data, "up", f"big-{server.name}.bin")
        seconds = timed(lambda: send(server, big, f"up/big-{server.name}.bin"))
        if os.path.getsize(upload) != os.path.getsize(big):
            sys.exit(f"{server.name}: upload incomplete")
        os.remove(upload)
        return seconds

    actions = {"RETR": lambda server: timed(lambda: fetch(server, "big.bin", args.size_mib * 2**20)),
               "STOR": store,
               "concurrent": lambda server: concurrent(server, args.clients)}
    times = {server.name: {} for server in order}
    for server in order:
        times[server.name]["greeting"] = greeting(server)
    for server in order:
        times[server.name]["sessions"] = timed(lambda: sessions(server))
    for key, action in actions.items():
        medians = alternate({server.name: (lambda server=server: action(server)) for server in order}, TRANSFERS)
        for name, seconds in medians.items():
            times[name][key] = seconds
    for server in order:
        times[server.name]["small"] = timed(lambda: small_files(server, args.small))
    for server in order:
        settle()
        fill_time_wait(TIME_WAIT_SOCKETS)
        times[server.name]["small+tw"] = timed(lambda: small_files(server, args.small))
    return times


def warm_up(server, data):
    """One untimed run of the transfers: the file cache and each server's own
    first-use costs are behind both before any round."""
    fetch(server, "big.bin", os.path.getsize(os.path.join(data, "big.bin")))
    concurrent(server, 1)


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
        f.write(os.urandom(SHARE_SIZE))
    for i in range(args.small):
        with open(os.path.join(data, "small", f"s{i}.txt"), "w") as f:
            f.write(f"small file {i}\n")
    os.chmod(data, 0o555)  # vsftpd refuses a writable anonymous root
    # Written out now, so that no round shares the machine with the writeback.
    os.sync()
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--small", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=32)
    parser.add_argument("--fetch", nargs=4, metavar=("PORT", "USER", "PASSWORD", "NAME"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.fetch:
        return fetch_on_signal(*args.fetch)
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
            for server in servers:
                warm_up(server, data)
            for round_number in range(args.rounds):
                order = servers if round_number % 2 == 0 else servers[::-1]
                settle()
                times = measure(order, work, data, args)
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
