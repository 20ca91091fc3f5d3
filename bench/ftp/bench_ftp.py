#!/usr/bin/env python3
"""ftpserver against vsftpd on loopback, both driven by curl.

Workloads: one large RETR and STOR with curl, many small files in one
session (ftplib, and a few with one curl run), and concurrent curl clients.
Prints the throughput of each server, the ratio ftpserver / vsftpd, and the
peak resident memory of the servers.

  bench_ftp.py [--size-mib 1024] [--small 2000] [--clients 32]

VORN_BIN names the folder of the built programs (default build/bin). The
script installs vsftpd with apt-get when it is missing and runs it on a
loopback port with a configuration of its own; nothing outside a temporary
folder is touched.
"""
import argparse
import ftplib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("VORN_BIN", os.path.join(HERE, "../../build/bin"))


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
        while todo:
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
    def __init__(self, name, root, upload):
        self.name, self.root, self.upload = name, root, upload

    def url(self, path):
        return f"ftp://{self.credentials}@127.0.0.1:{self.port}/{path}"

    def stop(self):
        self.memory.running = False
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(5)


def start_ftpserver(work, data):
    server = Server("ftpserver", data, "up")
    server.port, server.credentials = free_port(), "bench:bench-pw"
    accounts = os.path.join(work, "accounts")
    with open(accounts, "w") as f:
        f.write("bench\tbench-pw\tc:\\\n")
    os.chmod(accounts, 0o600)
    machine = os.path.join(work, "machine")
    with open(machine, "w") as f:
        f.write(f"drive.c = {data}\nnet.bind = 127.0.0.1\nnet.port.21 = {server.port}\n"
                f"net.port.2100 = 0\nftp.accounts = {accounts}\n")
    server.process = subprocess.Popen([os.path.join(BIN, "ftpserver")], env=dict(os.environ, VORN_MACHINE=machine),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(server.port, server.process)
    server.memory = PeakMemory(server.process.pid)
    server.memory.start()
    return server


def start_vsftpd(work, data):
    if not shutil.which("vsftpd") and not os.path.exists("/usr/sbin/vsftpd"):
        subprocess.run(["apt-get", "install", "-y", "vsftpd"], check=True, stdout=subprocess.DEVNULL)
    server = Server("vsftpd", data, "up")
    server.port, server.credentials = free_port(), "anonymous:bench"
    empty = os.path.join(work, "vsftpd-empty")
    os.makedirs(empty, exist_ok=True)
    os.chmod(data, 0o555)  # vsftpd refuses a writable anonymous root
    config = os.path.join(work, "vsftpd.conf")
    with open(config, "w") as f:
        f.write(f"listen=YES\nlisten_address=127.0.0.1\nlisten_port={server.port}\nbackground=NO\n"
                f"anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nanon_root={data}\n"
                f"write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                f"anon_other_write_enable=YES\nanon_umask=022\nseccomp_sandbox=NO\n"
                f"secure_chroot_dir={empty}\nmax_clients=200\nmax_per_ip=200\n"
                f"pasv_enable=YES\npasv_address=127.0.0.1\nxferlog_enable=NO\nuse_localtime=YES\n")
    server.process = subprocess.Popen(["/usr/sbin/vsftpd", config], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
    wait_listening(server.port, server.process)
    server.memory = PeakMemory(server.process.pid)
    server.memory.start()
    return server


def curl(*args):
    subprocess.run(["curl", "-sS", "--disable-epsv", "--disable-eprt", *args], check=True,
                   stdout=subprocess.DEVNULL)


def small_files(server, count):
    """Every small file in one session, with ftplib."""
    user, password = server.credentials.split(":")
    session = ftplib.FTP()
    session.connect("127.0.0.1", server.port, timeout=30)
    session.login(user, password)
    session.cwd("small")
    for i in range(count):
        session.retrbinary(f"RETR s{i}.txt", lambda block: None)
    session.quit()


def curl_reused(server, count):
    """Small files in one curl run, which reuses its session. curl 7.88 stalls up
    to 1 s before a passive data connection when the PASV reply is already there
    as it checks for it (a fast server), so this shows the client's pauses."""
    args = []
    for i in range(count):
        args += [server.url(f"small/s{i}.txt"), "-o", "/dev/null"]
    curl(*args)


def timed(action):
    start = time.monotonic()
    action()
    return time.monotonic() - start


def run_workloads(server, work, size, small, clients):
    results = {}
    big = os.path.join(work, "big.bin")
    results["RETR MiB/s"] = size / timed(lambda: curl(server.url("big.bin"), "-o", "/dev/null")) / 2**20
    results["STOR MiB/s"] = size / timed(lambda: curl("-T", big, server.url(f"{server.upload}/big.bin"))) / 2**20
    results["small files/s"] = small / timed(lambda: small_files(server, small))
    reused = min(small, 20)
    results["curl reused files/s"] = reused / timed(lambda: curl_reused(server, reused))
    share = os.path.join(work, "share.bin")

    def many():
        threads = [threading.Thread(target=curl, args=(server.url("share.bin"), "-o", "/dev/null"))
                   for _ in range(clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(600)

    results[f"{clients} clients MiB/s"] = clients * os.path.getsize(share) / timed(many) / 2**20
    results["peak RSS MiB"] = server.memory.peak / 1024
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--small", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=32)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vorn-ftp-bench-")
    try:
        data = os.path.join(work, "data")
        os.makedirs(os.path.join(data, "small"))
        os.makedirs(os.path.join(data, "up"))
        os.chmod(os.path.join(data, "up"), 0o777)
        size = args.size_mib * 2**20
        with open(os.path.join(work, "big.bin"), "wb") as f:
            for _ in range(args.size_mib):
                f.write(os.urandom(2**20))
        os.link(os.path.join(work, "big.bin"), os.path.join(data, "big.bin"))
        with open(os.path.join(data, "share.bin"), "wb") as f:
            f.write(os.urandom(32 * 2**20))
        shutil.copy(os.path.join(data, "share.bin"), os.path.join(work, "share.bin"))
        for i in range(args.small):
            with open(os.path.join(data, "small", f"s{i}.txt"), "w") as f:
                f.write(f"small file {i}\n")
        table = {}
        for start in (start_ftpserver, start_vsftpd):
            server = start(work, data)
            try:
                table[server.name] = run_workloads(server, work, size, args.small, args.clients)
            finally:
                server.stop()
            os.chmod(data, 0o755)
            os.remove(os.path.join(data, "up", "big.bin"))
        print(f"{'workload':24} {'ftpserver':>12} {'vsftpd':>12} {'ratio':>8}")
        for key in table["ftpserver"]:
            mine, theirs = table["ftpserver"][key], table["vsftpd"][key]
            print(f"{key:24} {mine:12.1f} {theirs:12.1f} {mine / theirs if theirs else 0:8.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
