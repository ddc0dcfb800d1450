#!/usr/bin/env python3
"""A text message from the serial command protocol, through the session
slots, on the P25 conventional channel and on the trunked site.

Each run takes a fresh state directory with --serial-command. Once the
protocol reports its start mode, the device sends the dial frame "d" with
the payload "0123" (message command kind 0: the text "123"). The outgoing call opens a session
slot, and the transfer ends with the PERS task's service done line
("kr5100: data done class 1 result <r> detail <d>").

P25 conventional (--power-up-entry 1): the slot opens the packet data bridge
for its request (CP 0x1816) and the bridge hands the datagram to the data
link; sent at once after the channel runs, the link is not enabled yet and
refuses it, so the transfer ends failed (result 1) within a second: never
reported as done.

Trunked site (--p25-site, after "trunking in service"): the text goes
through the trunked text service to the configured target (the factory's:
the selected talkgroup, 1), a datagram on SAP 50 that the site hears
("kr5100: site heard data from FEF001 sap 50 octets 313233 at <t> s", the
header's logical link id: the talkgroup's address); the transfer ends done
(result 0).

No voice goes on the air for either (no "transmitting channel" line), and
the radio neither stops nor restarts.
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
    def __init__(self, base, state, extra):
        self.output = []
        self.proc = subprocess.Popen([SIM, "--serial-command", "--wait-console", "--print-faults", "--state", state,
                                      "--port-base", str(base), "--run-for", "20"] + extra,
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


def run(name, extra, ready, want_result, state_root):
    """One run: the text once the channel is ready; the done line, checked."""
    state = os.path.join(state_root, name)
    base = pick_base()
    sim = Sim(base, state, extra)
    sock = connect(base, sim)
    read_until(sock, b"p031F086\r.", sim)
    sim.wait_match(ready)
    sent_at = time.monotonic()
    sock.sendall(frame(ord("d"), b"0123"))
    done = sim.wait_match(r"^kr5100: data done class 1 result (\d+) detail (\d+)$", timeout=10)
    took = time.monotonic() - sent_at
    if done.group(1) != want_result:
        fail("%s: the transfer ended with %s" % (name, done.group(0)), sim.text())
    if took > 5:
        fail("%s: the transfer took %.1f s to end" % (name, took), sim.text())
    sock.close()
    sim.stop()
    out = sim.text()
    if "kr5100: transmitting channel" in out:
        fail("%s: a data request keyed a voice transmission" % name, out)
    if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
        fail("%s: the radio stopped or restarted" % name, out)
    return done.group(0), took, out


def main():
    state_root = tempfile.mkdtemp(prefix="kr5100-slots-")
    try:
        conv, conv_s, _ = run("conventional", ["--power-up-entry", "1"], r"^kr5100: channel 1 running$", "1",
                              state_root)
        # The text goes to the selected talkgroup: sent once the radio has
        # affiliated with it.
        site, site_s, out = run("trunked", ["--p25-site"], r"^kr5100: affiliated group 1$", "0", state_root)
        heard = re.findall(r"^kr5100: site heard data from ([0-9A-F]{6}) sap (\d+) octets ([0-9A-F]*) at", out, re.M)
        if heard != [("FEF001", "50", "313233")]:
            fail("the site did not hear the text once on SAP 50 for talkgroup 1: %r" % heard, out)
        print("session slots: ok (conventional %s, %.2f s; trunked %s, %.2f s)" % (conv, conv_s, site, site_s))
    finally:
        shutil.rmtree(state_root, ignore_errors=True)


if __name__ == "__main__":
    main()
