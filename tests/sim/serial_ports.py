#!/usr/bin/env python3
"""The simulator's serial ports end to end.

- With --wait-console on the virtual clock the simulator prints the port map
  (ports 0, 1, 2 and 10 only), refuses a second client on a port, and holds the
  clock until the console client's first byte: a '^' sent once port 0 is open
  lands inside the 1500 ms window, so the next boot letter is 'A' and the
  one-time power event is posted; its power-down restarts the radio through
  the boot loader.
- A '^' sent after 1500 ms of radio time (host clock) changes nothing and is
  not echoed.
- A restart keeps the console client connected: the next boot does not wait
  for one again (it holds the clock again until the client's next byte).
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from port_base import pick_base

SIM = sys.argv[1]
STATES = []
# The one-time power event, as the trace lists it at exit.
POWER_EVENT = "kr5100: power event sent"


def power_event(out):
    return POWER_EVENT in out


class Sim:
    def __init__(self, base, state, args):
        self.base = base
        self.lines = []
        self.pending = b""
        self.ended = False
        self.proc = subprocess.Popen(
            [SIM, "--wait-console", "--trace", "--state", state, "--port-base", str(base)] + args,
            stdout=subprocess.PIPE)

    def line(self, timeout=60):
        """The next line of the simulator's output, None at its end."""
        while b"\n" not in self.pending and not self.ended:
            ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
            if not ready:
                fail("no output from the simulator for %d s" % timeout, self)
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            self.pending += chunk
            self.ended = not chunk
        if b"\n" not in self.pending:
            return None
        text, self.pending = self.pending.split(b"\n", 1)
        self.lines.append(text.decode())
        return self.lines[-1]

    def until(self, start):
        while True:
            text = self.line()
            if text is None:
                fail("the simulator ended before '%s'" % start, self)
            if text.startswith(start):
                return text

    def finish(self):
        while self.line() is not None:
            pass
        return self.proc.wait(timeout=60)

    def text(self):
        return "\n".join(self.lines)


def fail(what, sim=None):
    print("FAIL: " + what)
    if sim is not None:
        print(sim.text())
        sim.proc.kill()
    sys.exit(1)


def start(args):
    state = tempfile.mkdtemp()
    STATES.append(state)
    for _ in range(3):
        sim = Sim(pick_base(), state, args)
        text = sim.line()
        while text is not None and not text.startswith("kr5100: waiting for a client"):
            text = sim.line()
        if text is not None:
            break
        # Another program took one of the ports since pick_base looked.
        if sim.proc.wait(timeout=60) != 1:
            fail("the simulator ended before waiting for a client", sim)
    if text != "kr5100: waiting for a client on port 0 (tcp 127.0.0.1:%d)" % sim.base:
        fail("no wait for a console client", sim)
    console = socket.create_connection(("127.0.0.1", sim.base))
    return sim, console


def check_map(sim, host_clock=False):
    first = sim.until("kr5100: port ")
    lines = [first] + [sim.line() for _ in range(3)]
    want = ["kr5100: port %d tcp 127.0.0.1:%d owner %d" % (p, sim.base + p, o)
            for p, o in ((0, 22), (1, 24), (2, 24), (10, 22))]
    # On the host clock the start's timers run at host speed: on a busy
    # machine the GPS receiver (owner 5) may take port 2 before the map.
    gps = want[:2] + ["kr5100: port 2 tcp 127.0.0.1:%d owner 5" % (sim.base + 2)] + want[3:]
    if lines != want and not (host_clock and lines == gps):
        fail("port map %r, want %r" % (lines, want), sim)


def refused(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(10)
    try:
        return s.recv(1) == b""
    except (ConnectionResetError, socket.timeout):
        return False
    finally:
        s.close()


def window_open():
    # The restart waits for the first boot's key table save to reach the flash
    # (about 5 s of a fresh state directory's radio time).
    sim, console = start(["--virtual", "--run-for", "8", "--expect-reset", "boot-loader"])
    check_map(sim)
    if not refused(sim.base):
        fail("a second client on port 0 was not closed at once", sim)
    console.sendall(b"^")
    # The power event restarts the radio; the new boot holds the clock again
    # until the client's next byte.
    sim.until("kr5100: boot 2: start")
    sim.until("kr5100: port 10 tcp")
    console.sendall(b"x")
    rc = sim.finish()
    out = sim.text()
    if rc != 0 or "kr5100: reset: boot loader" not in out or "kr5100: next boot letter A" not in out:
        fail("'^' inside the window: want the restart into the boot loader and letter A (exit %d)" % rc, sim)


def window_closed():
    sim, console = start(["--run-for", "4"])
    check_map(sim, host_clock=True)
    time.sleep(2.0)  # host clock: the radio has been up for more than 1500 ms
    console.sendall(b"^")
    rc = sim.finish()
    console.settimeout(0.5)
    try:
        echoed = console.recv(16)
    except socket.timeout:
        echoed = b""
    if rc != 0 or power_event(sim.text()) or "kr5100: next boot letter A" not in sim.text() or echoed:
        fail("'^' after the window changed something (exit %d, echo %r)" % (rc, echoed), sim)


def client_kept_across_restart():
    sim, console = start(["--virtual", "--run-for", "3", "--fatal-after", "1", "--expect-reset", "fatal"])
    # Each boot holds the clock once port 0 is open until a byte comes.
    while True:
        text = sim.line()
        if text is None:
            break
        if text.startswith("kr5100: port 10 tcp"):
            console.sendall(b"x")
    rc = sim.proc.wait(timeout=60)
    out = sim.text()
    if rc != 0 or "kr5100: reset: fatal" not in out or "kr5100: boot 2: start" not in out:
        fail("no restart (exit %d)" % rc, sim)
    if out.count("waiting for a client") != 1:
        fail("the console client was dropped by the restart", sim)


try:
    window_open()
    window_closed()
    client_kept_across_restart()
finally:
    for state in STATES:
        shutil.rmtree(state, ignore_errors=True)
print("ok")
