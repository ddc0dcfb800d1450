#!/usr/bin/env python3
"""The serial data port on the simulator end to end.

- On the host clock, as the peer runs. With --data-port and a fresh state
  directory the factory codeplug gives
  logical port 1 to the data port owner (8).
- kr5100-ppp-peer on that port's TCP line dials as a modem, negotiates PPP
  (the radio asks for its own address and takes the 192.168.7.1 the peer
  offers; the peer gets 192.168.7.2), and its ping of 192.168.7.1 is
  answered; the radio reports the link up to its PERS task.
- A cable that first sends one frame too short to hold its fields (FF 03
  and the FCS of FF 03, escaped: 7E FF 7D 23 7D 3C C2 7E) neither stops nor
  resets the radio: the negotiation and the ping that follow work.
- The computer dials, hangs up and dials again within half a second, twice:
  each dial gets CONNECT, IPCP and an echo reply (the ended links' PPP
  units still die while the next one negotiates).
- A second start on the same state directory keeps the codeplug and says
  that --data-port applies to a fresh one.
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
PEER = sys.argv[2]


def fail(what, lines=()):
    print("FAIL: " + what)
    for line in lines:
        print("  " + line)
    sys.exit(1)


class Sim:
    def __init__(self, base, state):
        self.lines = []
        self.pending = b""
        # On the host clock: the peer's answers take host time, and on the
        # virtual clock a fast build runs the radio's PPP retransmission
        # timers (seconds of radio time) out before an answer is in.
        self.proc = subprocess.Popen(
            [SIM, "--data-port", "--state", state, "--port-base", str(base), "--run-for", "600"],
            stdout=subprocess.PIPE)

    def until(self, start, timeout=120):
        """The first line that starts with start (a text or a tuple of them)."""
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


def main():
    state = tempfile.mkdtemp(prefix="kr5100-data-port-")
    try:
        base = pick_base()
        sim = Sim(base, os.path.join(state, "radio"))
        try:
            # The port map shows owner 8 when the PERS task gave the port
            # before the ports were attached, else the hand-over follows it.
            if not sim.until(("kr5100: port 1 owner 8", "kr5100: port 1 tcp ")).endswith(" owner 8"):
                sim.until("kr5100: port 1 owner 8")
            with socket.create_connection(("127.0.0.1", base + 1), timeout=30) as line:
                line.sendall(bytes([0x7E, 0xFF, 0x7D, 0x23, 0x7D, 0x3C, 0xC2, 0x7E]))
                time.sleep(0.5)
            if sim.proc.poll() is not None:
                fail("the simulator ended on the short frame (exit %d)" % sim.proc.returncode, sim.lines)
            # Dial, hang up (the peer ends the link and leaves the line),
            # then dial again within half a second, twice: each is answered.
            want = ["peer: CONNECT 4800", "peer: ipcp local 192.168.7.2 remote 192.168.7.1",
                    "peer: echo reply from 192.168.7.1 seq 1"]
            hung_up = None
            for dial in (1, 2, 3):
                if hung_up is not None and time.monotonic() - hung_up > 0.5:
                    fail("dial %d started %.2f s after the hang-up" % (dial, time.monotonic() - hung_up))
                peer = subprocess.run([PEER, "--port", "127.0.0.1:%d" % (base + 1), "--modem", "--ping", "192.168.7.1"],
                                      stdout=subprocess.PIPE, timeout=120)
                hung_up = time.monotonic()
                out = peer.stdout.decode().splitlines()
                if peer.returncode != 0 or out != want:
                    fail("dial %d: peer said %r (exit %d)" % (dial, out, peer.returncode), sim.lines)
                sim.until("kr5100: data link 1 source 1 address 192.168.7.2")
            bad = [l for l in sim.lines if l.startswith(("kr5100: fatal", "kr5100: reset", "kr5100: stopped"))]
            if bad:
                fail("the radio stopped or restarted", sim.lines)
        finally:
            sim.stop()
        again = Sim(pick_base(1), os.path.join(state, "radio"))
        try:
            again.until("kr5100: --data-port applies to a fresh state directory")
        finally:
            again.stop()
    finally:
        shutil.rmtree(state, ignore_errors=True)
    print("PASS")


main()
