#!/usr/bin/env python3
"""A text message from the serial command protocol on the P25 conventional
channel, through the session slots to the CP task and back.

A fresh state directory with --serial-command and --power-up-entry 1 (the
P25 conventional channel 1). Once the protocol reports its start mode, the
device sends the dial frame "d" with the text "0123" (message command kind
0). The outgoing call opens a session slot, whose request goes to the CP
task as a data request; the CP task's data bridge answers it, and the data
transfer ends with the PERS task's service done line
("kr5100: data done class 1 result <r> detail <d>"). The bridge of the
factory radio is closed (no data session opened it), so it refuses the
request (0x0C0A, value 0): the transfer ends failed (result 1), within a
second, and the serial protocol's completion logs the failure. No voice goes
on the air for it (no "transmitting channel" line), and the radio neither
stops nor restarts.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from port_base import pick_base

SIM = sys.argv[1]


def fail(why, out=""):
    print("FAIL:", why)
    if out:
        print(out)
    sys.exit(1)


def frame(kind, payload):
    head = b"%c%02X" % (kind, len(payload)) + payload
    return head + b"%02X" % ((-sum(head)) & 0xFF) + b"\r"


class Sim:
    def __init__(self, base, state):
        self.output = []
        self.proc = subprocess.Popen([SIM, "--serial-command", "--power-up-entry", "1", "--wait-console",
                                      "--print-faults", "--state", state, "--port-base", str(base),
                                      "--run-for", "20"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(
            target=lambda: self.output.extend(l.decode(errors="replace") for l in self.proc.stdout))
        self.reader.start()

    def text(self):
        return "".join(self.output)

    def wait_match(self, pattern, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            m = re.search(pattern, self.text(), re.M)
            if m:
                return m
            time.sleep(0.05)
        fail("no line matching %r" % pattern, self.text())

    def stop(self):
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.send_signal(signal.SIGINT)
            self.proc.wait(timeout=30)
        self.reader.join()


def connect(base, sim):
    for _ in range(400):
        try:
            sock = socket.create_connection(("127.0.0.1", base), timeout=1)
            sock.settimeout(20)
            return sock
        except OSError:
            time.sleep(0.05)
    fail("no listener on port 0", sim.text())


def read_until(sock, want, sim):
    got = b""
    while want not in got:
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            fail("waited for %r, got %r" % (want, got), sim.text())
        if not chunk:
            fail("the port closed: %r" % got, sim.text())
        got += chunk
    return got


def main():
    state_root = tempfile.mkdtemp(prefix="kr5100-slots-")
    state = os.path.join(state_root, "radio")
    try:
        base = pick_base()
        sim = Sim(base, state)
        sock = connect(base, sim)
        read_until(sock, b"p031F086\r.", sim)
        sim.wait_match(r"^kr5100: channel 1 running$")
        sent_at = time.monotonic()
        sock.sendall(frame(ord("d"), b"0123"))
        done = sim.wait_match(r"^kr5100: data done class 1 result (\d+) detail (\d+)$", timeout=10)
        took = time.monotonic() - sent_at
        if done.group(1) != "1":
            fail("the transfer through a closed bridge did not end failed: %s" % done.group(0), sim.text())
        if took > 5:
            fail("the transfer took %.1f s to end" % took, sim.text())
        sock.close()
        sim.stop()
        out = sim.text()
        if "kr5100: transmitting channel" in out:
            fail("a data request keyed a voice transmission", out)
        if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
            fail("the radio stopped or restarted", out)
        print("session slots: ok (%s, %.2f s)" % (done.group(0), took))
    finally:
        shutil.rmtree(state_root, ignore_errors=True)


if __name__ == "__main__":
    main()
