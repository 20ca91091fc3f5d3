"""debugserver debugs real 32-bit programs: load, break, registers, memory,
step, watch, run to the end, kill and load again, faults and threads."""
import struct
import unittest

import trap_client as tc
import vornrun


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.machine = vornrun.Machine()
        self.addCleanup(self.machine.close)
        for name in ("hello", "faults", "threads"):
            tc.install_target(self.machine, name)
        self.server = tc.DebugServer(self.machine)
        self.addCleanup(self.server.stop)
        self.client = self.server.connect()
        self.addCleanup(lambda: self.client.close())
        self.client.handshake()

    def load(self, name):
        error, thread, module, flags = self.client.load_prog("c:\\bin\\" + name)
        self.assertEqual((error, flags), (0, 0x10), self.server.console())
        self.assertNotEqual(thread, 0)
        return thread, module

    def test_break_registers_memory_step_watch_and_end(self):
        symbols = tc.target_symbols("hello")
        add, counter, start = symbols["add"], symbols["counter"], symbols["_start"]
        thread, module = self.load("hello")
        self.assertEqual(tc.register(self.client.read_regs(), "eip"), start)
        handle, name = self.client.lib_name(0)
        self.assertEqual((handle, name), (0, ""))  # the program itself is reported by LoadProg
        self.assertEqual(self.client.map_addr(add, 0xFFFF, module)[1], tc.FLAT_CODE)

        self.assertEqual(self.client.set_break(add), 0)
        stop = self.client.go()
        self.assertEqual(stop.eip, add)
        self.assertTrue(stop.conditions & tc.COND_BREAK)
        # The debugger never sees its own 0xCC.
        self.assertEqual(self.client.read_mem(add, 4, tc.FLAT_CODE), bytes.fromhex("8b442408"))

        # A register written before a step reaches the thread.
        block = self.client.read_regs()
        self.assertEqual(len(block), tc.REGISTER_BLOCK_SIZE)
        self.client.write_regs(tc.with_register(block, "edx", 0x12345678))
        stop = self.client.step()
        self.assertEqual(stop.eip, add + 4)
        self.assertTrue(stop.conditions & tc.COND_TRACE)
        self.assertEqual(tc.register(self.client.read_regs(), "edx"), 0x12345678)

        # The break survives the step over it and a Go from it.
        for i in range(2):
            with self.subTest(hit=i):
                stop = self.client.go()
                self.assertEqual((stop.eip, stop.conditions & tc.COND_BREAK), (add, tc.COND_BREAK))

        self.assertEqual(self.client.write_mem(counter, struct.pack("<I", 1000)), 4)
        self.assertEqual(self.client.read_mem(counter, 4), struct.pack("<I", 1000))
        self.client.clear_break(add)
        self.assertEqual(self.client.read_mem(add, 1, tc.FLAT_CODE), b"\x8b")

        self.assertEqual(self.client.set_watch(counter, 4), (0, 0x800186A0))
        stop = self.client.go()
        self.assertTrue(stop.conditions & tc.COND_WATCH, hex(stop.conditions))
        # add(1, 2) was called before the write of 1000; its result lands now.
        self.assertEqual(self.client.read_mem(counter, 4), struct.pack("<I", 3))

        stop = self.client.go()
        for i in range(5):
            if stop.conditions & tc.COND_TERMINATE:
                break
            stop = self.client.go()
        self.assertTrue(stop.conditions & tc.COND_TERMINATE, hex(stop.conditions))
        self.assertEqual(self.client.step().conditions & (tc.COND_TERMINATE | tc.COND_STOPPED),
                         tc.COND_TERMINATE | tc.COND_STOPPED)
        self.assertIn("Terminate process", self.server.console())

    def test_kill_then_load_again(self):
        for round in range(2):
            with self.subTest(round=round):
                self.load("hello")
                self.assertEqual(self.client.kill(), 0)
                self.client.close()
                self.client = self.server.connect()
                self.client.handshake()
        # A second LoadProg on one connection replaces the first debuggee.
        self.load("hello")
        self.load("hello")
        self.assertTrue(self.client.go().conditions & tc.COND_TERMINATE)

    def test_own_breakpoint_and_access_violation(self):
        symbols = tc.target_symbols("faults")
        self.load("faults")
        stop = self.client.go()
        self.assertEqual(stop.eip, symbols["own_break"])
        self.assertTrue(stop.conditions & tc.COND_BREAK)
        stop = self.client.go()
        self.assertTrue(stop.conditions & tc.COND_EXCEPTION, hex(stop.conditions))
        self.assertEqual(self.client.read_mem(symbols["reached"], 4), struct.pack("<I", 1))
        reply = self.client.request(tc.MSG_TEXT)
        self.assertEqual(reply, b"\x08Access violation\0")
        # Going on delivers the signal; the program ends.
        self.assertTrue(self.client.go().conditions & tc.COND_TERMINATE)
        console = self.server.console()
        self.assertIn("Skipped breakpoint: 01B3:%08X" % symbols["own_break"], console)

    def test_stop_in_another_thread_makes_it_current(self):
        symbols = tc.target_symbols("threads")
        main_thread, _ = self.load("threads")
        self.client.set_break(symbols["worker"])
        stop = self.client.go()
        self.assertEqual(stop.eip, symbols["worker"])
        self.assertEqual(stop.conditions & (tc.COND_BREAK | tc.COND_THREAD), tc.COND_BREAK | tc.COND_THREAD)
        threads = self.client.service("RunThread")
        reply = self.client.perform(threads, 1, struct.pack("<I", 0))
        first = struct.unpack_from("<I", reply)[0]
        self.assertEqual(first, main_thread)
        second = struct.unpack_from("<I", self.client.perform(threads, 1, struct.pack("<I", first)))[0]
        self.assertGreater(second, first)
        # The current thread is the worker: TrSet with 0 reports it.
        self.assertEqual(struct.unpack("<II", self.client.perform(threads, 4, struct.pack("<I", 0))), (0, second))
        self.assertEqual(tc.register(self.client.read_regs(), "eip"), symbols["worker"])
        stop = self.client.go()
        self.assertTrue(stop.conditions & tc.COND_TERMINATE, hex(stop.conditions))
        self.assertIn("Create thread, ID: %d" % second, self.server.console())


if __name__ == "__main__":
    unittest.main()
