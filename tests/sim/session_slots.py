#!/usr/bin/env python3
"""A text message from the serial command protocol, through the session
slots, on the P25 conventional channel and on the trunked site.

Each run takes a fresh state directory with --serial-command. Once the
protocol reports its start mode, the device sends the dial frame "d" with
the payload "0123" (message command kind 0: the text "123"). The outgoing call opens a session
slot, and the transfer ends with the PERS task's service done line
("kr5100: data done class 1 result <r> detail <d>").

P25 conventional (--power-up-entry 1, with packet data on its network:
--codeplug-field 0x1C82A.1=1, as the factory's network carries none): the
slot opens the packet data bridge for its request (CP 0x1816) and the bridge
hands the text to the data link as one datagram to the bridge's destination
(the factory's: SAP 0, unconfirmed); the conventional air hears it
("kr5100: air heard data from <llid> sap 0 octets <hex> at <t> s", the text
313233 in it) and the transfer ends done (result 0). With confirmed delivery
(field 0x10928 = 1) the air's ACK ends it done; with "air data silence on"
the air hears the datagram five times and the transfer ends failed (result
1) after the link's retries. The air's own confirmed datagram ("air data
send 0 <hex>") reaches the device through the serial protocol's transparent
mode, and the air hears the radio's ACK ("kr5100: air heard response 08
...").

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


def board(base, line, sim):
    """One board control line; its answer must be ok."""
    with socket.create_connection(("127.0.0.1", base + 20), timeout=10) as b:
        b.sendall(line.encode() + b"\n")
        answer = b.recv(100)
    if answer != b"ok\n":
        fail("the board line answered %r to %r" % (answer, line), sim.text())


# The P25 conventional channel with packet data on its network (field
# 0x1C82A of network 1: the factory's carries none, and the data link
# refuses every datagram there).
CONVENTIONAL = ["--power-up-entry", "1", "--codeplug-field", "0x1C82A.1=1"]
AIR_DATA = r"^kr5100: air heard data from ([0-9A-F]{6}) sap (\d+) octets ([0-9A-F]*) at ([0-9.]+) s$"
DONE = r"^kr5100: data done class 1 result (\d+) detail (\d+)$"


def conventional_run(name, extra, state_root, run_for):
    state = os.path.join(state_root, name)
    base = pick_base()
    sim = Sim(base, state, CONVENTIONAL + extra + ["--run-for", str(run_for)])
    sock = connect(base, sim)
    read_until(sock, b"p031F086\r.", sim)
    # The conventional data link is up (its bearer's report).
    sim.wait_match(r"^kr5100: data link 1 source 0 ")
    return base, sim, sock


def no_voice_no_stop(name, sim):
    """Data never keys a voice transmission, and the radio neither stops nor
    restarts."""
    out = sim.text()
    if "kr5100: transmitting channel" in out or re.search(r" [1-9]\d* voice frames", out):
        fail("%s: a data request keyed a voice transmission" % name, out)
    if re.search(r"^kr5100: (fatal:|reset:)", out, re.M):
        fail("%s: the radio stopped or restarted" % name, out)


def conventional_text(state_root):
    """The dial frame's text goes out as one datagram the air hears; the
    transfer ends done."""
    base, sim, sock = conventional_run("conventional", [], state_root, run_for=8)
    sent_at = time.monotonic()
    sock.sendall(frame(ord("d"), b"0123"))
    heard = sim.wait_match(AIR_DATA, timeout=10)
    done = sim.wait_match(DONE, timeout=10)
    took = time.monotonic() - sent_at
    if heard.groups()[1:3] != ("0", "313233"):
        fail("the air heard %r, not the text 123 on SAP 0" % heard.group(0), sim.text())
    if done.group(1) != "0":
        fail("conventional: the transfer ended with %s" % done.group(0), sim.text())
    if took > 5:
        fail("conventional: the transfer took %.1f s to end" % took, sim.text())
    sock.close()
    sim.stop()
    no_voice_no_stop("conventional", sim)
    return done.group(0), took


def conventional_confirmed(state_root, silent):
    """Confirmed delivery (field 0x10928 = 1): the air answers the text's
    datagram with its ACK and the transfer ends done; with the air silent
    the link sends it four times (the first try and the network's 3 retries,
    field 0x1C827, each after the network's response time, field 0x1C828:
    1000 ms, less up to a tenth) and the transfer ends failed (result 1,
    detail 2)."""
    name = "confirmed silent" if silent else "confirmed"
    base, sim, sock = conventional_run(name.replace(" ", "-"), ["--codeplug-field", "0x10928.0=1"], state_root,
                                       run_for=14 if silent else 8)
    if silent:
        board(base, "air data silence on", sim)
    sent_at = time.monotonic()
    sock.sendall(frame(ord("d"), b"0123"))
    done = sim.wait_match(DONE, timeout=30)
    took = time.monotonic() - sent_at
    heard = re.findall(AIR_DATA, sim.text(), re.M)
    want = ("1", "2") if silent else ("0", "0")
    if done.groups() != want:
        fail("%s: the transfer ended with %s" % (name, done.group(0)), sim.text())
    tries = 4 if silent else 1
    if len(heard) != tries or any(h[2] != "313233" for h in heard):
        fail("%s: the air heard %r, not the text %d times" % (name, heard, tries), sim.text())
    times = [float(h[3]) for h in heard]
    if any(b - a < 0.9 for a, b in zip(times, times[1:])):
        fail("%s: a retry came before the response time: %r" % (name, times), sim.text())
    limit = 15 if silent else 5
    if took > limit:
        fail("%s: the transfer took %.1f s to end" % (name, took), sim.text())
    sock.close()
    sim.stop()
    no_voice_no_stop(name, sim)
    return took


def conventional_received(state_root):
    """The air's confirmed datagram to the radio on the data bridge's SAP (the
    factory's 0) while the serial protocol's transparent mode holds the
    bridge: its octets come out of the port, and the radio's link answers
    with its ACK (response class 0x08, N(R) 0), which the air hears."""
    base, sim, sock = conventional_run("received", [], state_root, run_for=8)
    sock.sendall(frame(ord("t"), b"+H"))
    read_until(sock, b".", sim)
    time.sleep(1.2)
    board(base, "air data send 0 68692E", sim)
    read_until(sock, b"hi.", sim)
    sim.wait_match(r"^kr5100: air heard response 08 from [0-9A-F]{6} at [0-9.]+ s$", timeout=10)
    sock.close()
    sim.stop()
    no_voice_no_stop("received", sim)


def conventional_cases(state_root):
    conv, conv_s = conventional_text(state_root)
    conventional_confirmed(state_root, False)
    conventional_confirmed(state_root, True)
    conventional_received(state_root)
    return conv, conv_s


def main():
    state_root = tempfile.mkdtemp(prefix="kr5100-slots-")
    try:
        conv, conv_s = conventional_cases(state_root)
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
