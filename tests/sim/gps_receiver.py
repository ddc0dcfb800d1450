#!/usr/bin/env python3
"""The radio's GPS receiver on the simulator's port 2, end to end.

- Host clock, a fresh state directory, --wait-console: a receiver connects to
  port base + 2, then a console client to base (the radio starts); RMC and
  GGA lines go to port 2 once a second. The output shows
  'kr5100: gps event 8 arg 0' (the first sentence) and then
  'kr5100: gps event 14 arg 0' (the first valid RMC); the bytes the radio
  sent back on port 2 hold the power-up 0xFF, the three configuration frames
  and the MON-HW poll. Once the lines stop, 'kr5100: gps event 12 arg 0'
  follows within 3 s and 'kr5100: gps event 7 arg 0' within 6 s.
- A default boot with nothing on port 2 prints no 'gps event' line.
"""
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from port_base import pick_base

SIM = sys.argv[1]
STATES = []


def nmea(body):
    s = 0
    for c in body:
        s ^= ord(c)
    return ("$%s*%02X\r\n" % (body, s)).encode()


RMC = nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")
GGA = nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")

# The frames' heads (sync, class, id, length) and the whole MON-HW poll.
FRAMES = {
    "CFG-NAV5": bytes([0xB5, 0x62, 0x06, 0x24, 36, 0]),
    "CFG-NAVX5": bytes([0xB5, 0x62, 0x06, 0x23, 40, 0]),
    "CFG-GNSS": bytes([0xB5, 0x62, 0x06, 0x3E, 36, 0]),
    "MON-HW poll": bytes([0xB5, 0x62, 0x0A, 0x09, 0, 0, 0x13, 0x43]),
}


class Sim:
    def __init__(self, args):
        self.state = tempfile.mkdtemp()
        STATES.append(self.state)
        self.base = pick_base()
        self.lines = []
        self.times = []
        self.pending = b""
        self.ended = False
        self.proc = subprocess.Popen(
            [SIM, "--state", self.state, "--port-base", str(self.base)] + args, stdout=subprocess.PIPE)

    def line(self, timeout):
        """The next output line within timeout seconds; None at the end or
        when none came in time."""
        end = time.monotonic() + timeout
        while b"\n" not in self.pending and not self.ended:
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            self.pending += chunk
            self.ended = not chunk
        if b"\n" not in self.pending:
            return None
        text, self.pending = self.pending.split(b"\n", 1)
        self.lines.append(text.decode(errors="replace"))
        self.times.append(time.monotonic())
        return self.lines[-1]

    def until(self, want, timeout):
        """Reads lines until one equals want; its time, or None."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            text = self.line(end - time.monotonic())
            if text == want:
                return self.times[-1]
            if text is None and self.ended:
                return None
        return None

    def text(self):
        return "\n".join(self.lines)


def fail(what, sim=None):
    print("FAIL: " + what)
    if sim is not None:
        print(sim.text())
        sim.proc.kill()
    sys.exit(1)


def connect(port):
    for _ in range(100):
        try:
            return socket.create_connection(("127.0.0.1", port))
        except ConnectionRefusedError:
            time.sleep(0.1)
    return None


def receiver_on_port_2():
    sim = Sim(["--wait-console", "--run-for", "40"])
    if sim.until("kr5100: waiting for a client on port 0 (tcp 127.0.0.1:%d)" % sim.base, 30) is None:
        fail("no wait for a console client", sim)
    receiver = connect(sim.base + 2)
    console = connect(sim.base)
    if receiver is None or console is None:
        fail("no connection to the ports", sim)
    receiver.setblocking(False)
    back = b""
    heard = None
    fix = None
    # Lines once a second until the fix is told (at most 20 s).
    for _ in range(20):
        receiver.sendall(RMC + GGA)
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            text = sim.line(end - time.monotonic())
            if text == "kr5100: gps event 8 arg 0" and heard is None:
                heard = len(sim.lines)
            if text == "kr5100: gps event 14 arg 0" and heard is not None:
                fix = len(sim.lines)
        try:
            back += receiver.recv(4096)
        except BlockingIOError:
            pass
        if fix is not None:
            break
    if heard is None or fix is None:
        fail("no 'gps event 8 arg 0' followed by 'gps event 14 arg 0'", sim)
    stopped = time.monotonic()
    no_fix = sim.until("kr5100: gps event 12 arg 0", 6)
    silent = sim.until("kr5100: gps event 7 arg 0", 8)
    if no_fix is None or no_fix - stopped > 3.0:
        fail("no 'gps event 12 arg 0' within 3 s of the last lines", sim)
    if silent is None or silent - stopped > 6.0:
        fail("no 'gps event 7 arg 0' within 6 s of the last lines", sim)
    time.sleep(0.2)
    try:
        back += receiver.recv(4096)
    except BlockingIOError:
        pass
    if not back.startswith(b"\xff"):
        fail("the power-up byte 0xFF did not come first: %r" % back[:8], sim)
    at = 0
    for name, head in FRAMES.items():
        found = back.find(head, at)
        if found < 0:
            fail("no %s in the bytes read back: %s" % (name, back.hex()), sim)
        at = found + len(head)
    sim.proc.send_signal(signal.SIGINT)
    sim.proc.wait(timeout=60)
    receiver.close()
    console.close()


def nothing_on_port_2():
    sim = Sim(["--virtual", "--run-for", "12"])
    while sim.line(120) is not None:
        pass
    if sim.proc.wait(timeout=60) != 0:
        fail("the default boot did not end cleanly", sim)
    if "gps event" in sim.text():
        fail("a default boot without a receiver printed a gps event line", sim)


try:
    receiver_on_port_2()
    nothing_on_port_2()
finally:
    for state in STATES:
        shutil.rmtree(state, ignore_errors=True)
print("ok")
