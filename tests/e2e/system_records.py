"""Builders of the machine's system records for whole-program tests, written
from the documented layouts: system image records, crash records, and a
time server on a loopback port.

    image = image_record(0, b"\\x10\\x00code") + image_record(8, b"PATH=a:\\\\\\0") + terminator()
    record = CrashRecord().processor_id(0x101).register(ESP, 0xFE8).bytes()
    with NtpServer(offset=86400) as server:   # server.port
        ...
"""
import select
import socket
import struct
import threading
import time

SIGNATURE = 0x5A1E75D4

# Register slots of a crash record, from 0x3C.
EIP, EFLAGS, EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI = range(10)
# Descriptor entries from 0xCE, then the table registers.
ES, CS, SS, DS, FS, GS, LDT, TR, GDT, IDT = range(10)

# Hour 17269032 of the kernel's time value is 1970-01-01 00:00.
EPOCH_HOUR = 17269032


def crc16(data):
    """CRC-16, polynomial 0x1021, most significant bit first, from 0."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def image_header(size, kind, crc, signature=SIGNATURE):
    return struct.pack("<IIHH", signature, size, kind, crc)


def image_record(kind, data):
    """A record of the type with its data and the data's CRC."""
    return image_header(len(data) + 12, kind, crc16(data)) + data


def terminator():
    return image_header(0, 0xE5E5, 0)


def kernel_time(unix_seconds, fraction=0):
    """A kernel time value: whole hours since year 0 and the fraction."""
    return (EPOCH_HOUR + unix_seconds // 3600) << 32 | fraction


class CrashRecord:
    """One processor's 16384-byte crash record, all zero until set."""

    def __init__(self):
        self.data = bytearray(16384)

    def put(self, offset, fmt, *values):
        struct.pack_into("<" + fmt, self.data, offset, *values)
        return self

    def processor_id(self, value):
        return self.put(0x0A, "H", value)

    def word(self, index, value):
        """Word `index` of the eleven from 0x10 (CR0 2, CR2 3, CR3 4, CR4 5)."""
        return self.put(0x10 + 4 * index, "I", value)

    def register(self, slot, value):
        return self.put(0x3C + 8 * slot, "Q", value)

    def nesting(self, value):
        return self.put(0xCC, "h", value)

    def descriptor(self, entry, selector, access, base, limit):
        offset = {GDT: 0x12E, IDT: 0x13A}.get(entry, 0xCE + 12 * entry)
        return self.put(offset, "HBxII", selector, access, base, limit)

    def thread_count(self, value):
        return self.put(0x146, "h", value)

    def thread(self, index, ident, priority, state, processor, wait_processor, name):
        offset = 0x148 + 42 * index
        self.put(offset, "Hhhhh", ident, priority, state, processor, wait_processor)
        self.data[offset + 10:offset + 10 + len(name)] = name
        return self

    def stack(self, offset, data):
        self.data[0x1000 + offset:0x1000 + offset + len(data)] = data
        return self

    def event(self, slot, when, kind, process, value):
        return self.put(0x2000 + 16 * slot, "QHHI", when, kind, process, value)

    def bytes(self):
        return bytes(self.data)


def _ntp_timestamp(unix_time):
    seconds = int(unix_time) + 2208988800
    fraction = int((unix_time - int(unix_time)) * (1 << 32))
    return struct.pack(">II", seconds & 0xFFFFFFFF, fraction & 0xFFFFFFFF)


class NtpServer:
    """A time server on a loopback UDP port whose clock runs `offset` seconds
    ahead of the host's; one that never answers with `answers=False`. Its
    thread ends when the server is closed."""

    def __init__(self, offset=0.0, answers=True):
        self.offset = offset
        self.answers = answers
        self.requests = 0
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._stop.set()
        self._thread.join(timeout=5)
        self.socket.close()

    def _serve(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self.socket], [], [], 0.05)
            if not ready:
                continue
            packet, peer = self.socket.recvfrom(512)
            if len(packet) < 48:
                continue
            self.requests += 1
            if not self.answers:
                continue
            now = _ntp_timestamp(time.time() + self.offset)
            first = (packet[0] & 0x38) | 4  # the request's version, server mode
            reply = bytes([first, 2]) + bytes(22) + packet[40:48] + now + now
            self.socket.sendto(reply, peer)

