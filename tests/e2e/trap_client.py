"""A client of the debug server's remote trap protocol, and a fixture that
runs the server on a temporary machine.

Messages are a 16-bit little-endian length and that many bytes; a request
is a code byte and its fields, a reply the fields alone. The client speaks
the new numbering (it sends MachineData with code 33 first).

    with DebugServer(machine) as server:
        client = server.connect()
        client.handshake()
        error, thread, module, flags = client.load_prog("c:\\bin\\hello")
"""
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
from collections import namedtuple

import vornrun

# Request codes of the new numbering.
CONNECT, DISCONNECT, GET_SUPPL, PERFORM_SUPPL, GET_SYS_CONFIG, MAP_ADDR = 0, 1, 4, 5, 6, 7
READ_MEM, WRITE_MEM, GO, STEP, LOAD_PROG, KILL = 9, 10, 13, 14, 15, 16
SET_WATCH, CLEAR_WATCH, SET_BREAK, CLEAR_BREAK, NEXT_ALIAS = 17, 18, 19, 20, 21
LIB_NAME, ERROR_TEXT, MSG_TEXT, SPLIT_CMD, READ_REG, WRITE_REG, MACHINE_DATA = 25, 26, 27, 30, 31, 32, 33
NO_REPLY = 0x80

# Stop report conditions.
COND_CONFIG, COND_LIBRARIES, COND_THREAD, COND_STOPPED, COND_TRACE = 0x01, 0x04, 0x10, 0x20, 0x40
COND_BREAK, COND_WATCH, COND_TERMINATE, COND_EXCEPTION, COND_RUNNING = 0x80, 0x100, 0x400, 0x800, 0x4000

FLAT_CODE, FLAT_DATA = 0x1B3, 0x1BB

Stop = namedtuple("Stop", "esp ss eip cs conditions")

# Register block offsets.
REG = {"eax": 0, "ebx": 4, "ecx": 8, "edx": 12, "esi": 16, "edi": 20, "ebp": 24, "esp": 28, "eip": 32,
       "eflags": 36}
REGISTER_BLOCK_SIZE = 304

_REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(vornrun.BIN)
TARGETS = os.path.join(BUILD, "debug_targets")


def target_path(name):
    """Host path of a 32-bit target program built with the tree."""
    return os.path.join(TARGETS, name)


def target_symbols(name):
    """Symbol name -> address of a target, from nm at build time."""
    symbols = {}
    with open(os.path.join(TARGETS, name + ".sym")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                symbols[parts[2]] = int(parts[0], 16)
    return symbols


class Client:
    """One connection; every call sends a request and, unless asked not to,
    reads its reply (bounded by `timeout` seconds)."""

    def __init__(self, port, timeout=15):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, body):
        self.sock.sendall(struct.pack("<H", len(body)) + body)

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError("connection closed")
            data += chunk
        return data

    def reply(self):
        (length,) = struct.unpack("<H", self._read(2))
        return self._read(length)

    def request(self, code, fields=b""):
        self.send(bytes([code]) + fields)
        return self.reply()

    # Core requests.
    def connect(self, major=18):
        reply = self.request(CONNECT, bytes([major, 0, 0]))
        (size,) = struct.unpack_from("<H", reply)
        return size, reply[2:].split(b"\0")[0].decode()

    def machine_data(self, segment=FLAT_CODE, code=MACHINE_DATA):
        return self.request(code, struct.pack("<BIH", 0, 0, segment))

    def handshake(self):
        self.connect()
        self.machine_data()

    def load_prog(self, name, arguments=""):
        reply = self.request(LOAD_PROG, b"\0" + name.encode() + b"\0" + arguments.encode())
        return struct.unpack("<IIIB", reply)

    def _stop(self, reply):
        return Stop(*struct.unpack("<IHIHH", reply))

    def go(self):
        return self._stop(self.request(GO))

    def step(self):
        return self._stop(self.request(STEP))

    def kill(self):
        return struct.unpack("<I", self.request(KILL))[0]

    def set_break(self, offset, segment=FLAT_CODE):
        return struct.unpack("<I", self.request(SET_BREAK, struct.pack("<IH", offset, segment)))[0]

    def clear_break(self, offset, segment=FLAT_CODE):
        return self.request(CLEAR_BREAK, struct.pack("<IH", offset, segment))

    def set_watch(self, offset, size, segment=FLAT_DATA):
        return struct.unpack("<II", self.request(SET_WATCH, struct.pack("<IHB", offset, segment, size)))

    def read_mem(self, offset, length, segment=FLAT_DATA):
        return self.request(READ_MEM, struct.pack("<IHH", offset, segment, length))

    def write_mem(self, offset, data, segment=FLAT_DATA):
        return struct.unpack("<H", self.request(WRITE_MEM, struct.pack("<IH", offset, segment) + data))[0]

    def read_regs(self):
        return self.request(READ_REG)

    def write_regs(self, block):
        return self.request(WRITE_REG, block)

    def lib_name(self, previous=0):
        reply = self.request(LIB_NAME, struct.pack("<I", previous))
        (handle,) = struct.unpack_from("<I", reply)
        return handle, reply[4:].split(b"\0")[0].decode()

    def map_addr(self, offset, segment, module):
        return struct.unpack("<IHII", self.request(MAP_ADDR, struct.pack("<IHI", offset, segment, module)))

    # Supplementary services.
    def service(self, name):
        reply = self.request(GET_SUPPL, name.encode() + b"\0")
        return struct.unpack("<II", reply)[1]

    def perform(self, service, request, fields=b""):
        return self.request(PERFORM_SUPPL, struct.pack("<IB", service, request) + fields)


def register(block, name):
    return struct.unpack_from("<I", block, REG[name])[0]


def with_register(block, name, value):
    data = bytearray(block)
    struct.pack_into("<I", data, REG[name], value)
    return bytes(data)


class DebugServer:
    """debugserver on a temporary machine whose port 3563 maps to a free
    loopback port; stopped by its pid on close."""

    def __init__(self, machine=None, log=None):
        self.machine = machine or vornrun.Machine()
        self.own_machine = machine is None
        self.port = _free_port()
        self.machine.keys.update({"net.bind": "127.0.0.1", "net.port.3563": self.port})
        self.scratch = tempfile.mkdtemp(prefix="vorn-debug-")
        args = [os.path.join(vornrun.BIN, "debugserver")] + ([log] if log else [])
        env = self.machine.environment()
        self.output = open(os.path.join(self.scratch, "console.txt"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT, cwd=self.machine.path("c"), env=env)
        self._wait_listening()

    def _wait_listening(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("debugserver ended: %s" % self.console())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError("debugserver did not listen")

    def connect(self, timeout=15):
        return Client(self.port, timeout)

    def console(self):
        self.output.flush()
        with open(os.path.join(self.scratch, "console.txt"), "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.output.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
        if self.own_machine:
            self.machine.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def install_target(machine, name, vorn_name=None):
    """Copies a built target below drive c as bin/<vorn_name or name>.exe."""
    with open(target_path(name), "rb") as f:
        data = f.read()
    return machine.write("c", "bin/%s.exe" % (vorn_name or name), data, executable=True)


def wait_until(predicate, seconds=10, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return False
