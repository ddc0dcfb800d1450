#!/usr/bin/env python3
"""Over-the-air programming registration on the simulator end to end (host
clock, fresh state directory):

- kr5100 --otap-server P prints 'kr5100: otap server 127.0.0.1:P';
- the programming server on 127.0.0.1:P hears REGISTER_COMMAND
  81 01 xx 00 00 00 12 34 56 00 within 12 s and answers REGISTER_RESPONSE to
  T 0x123456; the simulator prints
  'kr5100: otap registered entity 123456 server 10.254.0.2:P';
- a QUERY_STATUS_COMMAND is answered with type 12 and
  FF FF FF FF FF FF FF FF 01 (no update in force, no last response);
- an ACTIVATE_COMMAND without its CRC trailer gets nothing.
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from otap_server import ACTIVATE_COMMAND, QUERY_STATUS_COMMAND, OtapServer, datagram
from port_base import pick_base

SIM = sys.argv[1]
ENTITY = 0x123456


def fail(what, lines=()):
    print("FAIL: " + what)
    for line in lines:
        print("  " + line)
    sys.exit(1)


class Sim:
    def __init__(self, args):
        self.lines = []
        self.pending = b""
        self.proc = subprocess.Popen([SIM] + args, stdout=subprocess.PIPE)

    def until(self, start, timeout):
        end = time.monotonic() + timeout
        while True:
            while b"\n" in self.pending:
                text, self.pending = self.pending.split(b"\n", 1)
                self.lines.append(text.decode(errors="replace"))
                if self.lines[-1].startswith(start):
                    return self.lines[-1]
            left = end - time.monotonic()
            ready = select.select([self.proc.stdout], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                fail("no '%s' from the simulator" % start, self.lines)
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                fail("the simulator ended before '%s'" % start, self.lines)
            self.pending += chunk

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def next_datagram(server, kind, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        data = server.receive(max(end - time.monotonic(), 0.01))
        if data is not None and data[0] == 0x80 | kind:
            return data
    return None


def main():
    state = tempfile.mkdtemp(prefix="kr5100-otap-")
    port = free_udp_port()
    server = OtapServer(port)
    sim = Sim(["--otap-server", str(port), "--state", os.path.join(state, "radio"),
               "--port-base", str(pick_base()), "--run-for", "40"])
    try:
        sim.until("kr5100: otap server 127.0.0.1:%d" % port, 60)
        sim.until("kr5100: boot 1: tasks released", 60)
        started = time.monotonic()
        register = next_datagram(server, 1, 14)
        if register is None:
            fail("no REGISTER_COMMAND within 12 s", sim.lines)
        if time.monotonic() - started > 12.5:
            fail("REGISTER_COMMAND after %.1f s" % (time.monotonic() - started))
        want = bytes([0x81, 0x01, register[2], 0, 0, 0, 0x12, 0x34, 0x56, 0])
        if register != want or register[2] > 0x3F:
            fail("REGISTER_COMMAND %s, not %s" % (register.hex(" "), want.hex(" ")))
        sim.until("kr5100: otap registered entity 123456 server 10.254.0.2:%d" % port, 10)

        server.send(datagram(QUERY_STATUS_COMMAND, ENTITY))
        status = next_datagram(server, 12, 5)
        if status is None:
            fail("no QUERY_STATUS_RESPONSE", sim.lines)
        if status[3:6] != b"\x00\x00\x00" or status[6:] != bytes([0xFF] * 8 + [0x01]):
            fail("QUERY_STATUS_RESPONSE %s" % status.hex(" "))

        server.send(datagram(ACTIVATE_COMMAND, ENTITY, b"\x00\x00\x00\x01\x02"))
        late = server.receive(3)
        if late is not None:
            fail("an answer to an ACTIVATE_COMMAND without CRC: %s" % late.hex(" "))
    finally:
        sim.stop()
        server.close()
        shutil.rmtree(state, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
