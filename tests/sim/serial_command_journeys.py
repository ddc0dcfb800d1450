#!/usr/bin/env python3
"""Serial command journeys a device attached to port 0 walks, each on a fresh
state directory (the stop guard fails any fatal stop or restart):

- transparent data on the analog factory channel: "t01+00" answers ".", the
  device's "hello" after the guard time and, after 3 s, the three '+' of the
  escape go on the air as in-band data (the DSP model's encoder lines carry
  68656C6C6F, then 2B2B2B) while the transmitter keys and ends; 2.5 s of
  silence end the mode with the line end and "."; command lines are command
  lines again, and the radio runs on 15 s with no stop;
- on the conventional P25 channel (--power-up-entry 1) the payload "+0" is
  answered 6 (the channel is digital) and "+H" enters the mode; "hello" and
  the escape's three '+' are handed to the data bridge, the escape's silence
  ends the mode and command lines are command lines again. The factory's
  network there carries no packet data: the datagrams are refused and never
  reach the air; with packet data on (--codeplug-field 0x1C82A.1=1) they go
  out as P25 data packets ("p25 data sent" lines: "h" and "ello" sent 0.1 s
  apart both go out, then +++); the escape typed while the rest of "hello"
  still waits for its resend ends the mode 2 s after it, and the air still
  carries "hello+++" in order;
- received data: "q1" with nothing waiting answers exactly "s002D" and the
  line end; a short data message heard on the air (the board line's
  "air inband" words: the radio's selection, the count, the frame of type
  0x21 to the wild-card address "********" with its payload, the frame check)
  raises report 30, and "q1" then answers the "s" frame with that payload
  and its checksum, and "s002D" again after; "q547" tunnels console
  command 47, whose two values come back as j frames;
- commands whose services the radio lacks answer 6;
- on a network whose data mode is 2 (--codeplug-field) the location
  request "l" passes its checks and is answered 6 for the radio's own id.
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
from serial_command import fail, frame

SIM = sys.argv[1]

VERSION = b".m0854103.069A\r."


class Radio:
    """A simulator on a fresh state directory with a device on port 0."""

    def __init__(self, slot, extra=(), run_for=60):
        self.root = tempfile.mkdtemp(prefix="kr5100-scpj-")
        self.base = pick_base(slot)
        self.output = []
        self.proc = subprocess.Popen([SIM, "--serial-command", "--wait-console", "--state",
                                      os.path.join(self.root, "radio"), "--port-base", str(self.base),
                                      "--run-for", str(run_for)] + list(extra),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(
            target=lambda: self.output.extend(l.decode(errors="replace") for l in self.proc.stdout))
        self.reader.start()
        self.sock = None
        for _ in range(400):
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.base), timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        if self.sock is None:
            self.fail("no listener on port 0")
        # The greeting and the start's reports, then quiet.
        self.read_until(b"p031F086\r.")
        self.drain(1.0)

    def text(self):
        return "".join(self.output)

    def lines(self):
        return self.text().splitlines()

    def fail(self, why):
        fail(why, self.text())

    def stops(self):
        return [l for l in self.lines() if l.startswith(("kr5100: fatal:", "kr5100: reset:"))]

    def read_until(self, want, timeout=20):
        got = b""
        end = time.monotonic() + timeout
        while want not in got:
            self.sock.settimeout(max(end - time.monotonic(), 0.01))
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                self.fail("waited for %r, got %r" % (want, got))
            if not chunk:
                self.fail("the port closed: %r" % got)
            got += chunk
        return got

    def drain(self, seconds, want=None):
        """What the port sends for that long, or until it ends with want."""
        got = b""
        end = time.monotonic() + seconds
        while want is None or not got.endswith(want):
            self.sock.settimeout(max(end - time.monotonic(), 0.01))
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                break
            got += chunk
        return got

    def exchange(self, line, want):
        self.sock.sendall(line)
        got = self.drain(20, want)
        if got != want:
            self.fail("%r answered %r, not %r" % (line, got, want))

    def wait_line(self, start, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for l in self.lines():
                if l.startswith(start):
                    return l
            time.sleep(0.05)
        self.fail("no line %r" % start)

    def close(self):
        if self.sock is not None:
            self.sock.close()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.reader.join()
        shutil.rmtree(self.root, ignore_errors=True)


def inband_bytes(radio):
    """The hex of every in-band send so far, in order."""
    prefix = "kr5100: inband sent "
    return "".join(l.split()[-1] for l in radio.lines() if l.startswith(prefix) and " bytes " in l)


def transparent_analog():
    r = Radio(0)
    try:
        r.exchange(b"t01+00\r", b".")
        time.sleep(1.2)
        r.sock.sendall(b"hello")
        if r.drain(3.0):
            r.fail("transparent data answered on the port")
        r.sock.sendall(b"+++")
        r.exchange(b"", b"\r.")  # the escape's silence ends the mode
        r.exchange(b"q002F\r", VERSION)
        r.wait_line("kr5100: transmitting channel 0 on 451.0000 MHz")
        r.wait_line("kr5100: transmit end at ")
        end = time.monotonic() + 10
        while "2B2B2B" not in inband_bytes(r) and time.monotonic() < end:
            time.sleep(0.1)
        if inband_bytes(r) != "68656C6C6F2B2B2B":
            r.fail("the air carried %r, not hello then +++" % inband_bytes(r))
        # The data's keying ends with the modem's guard and the conventional
        # hang time: never more than 3 s per send.
        time.sleep(15)
        r.exchange(b"q002F\r", VERSION)
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()


def p25_data(radio):
    """The user data of every P25 data packet sent so far, in order."""
    prefix = "kr5100: p25 data sent "
    return [l[len(prefix):] for l in radio.lines() if l.startswith(prefix)]


def transparent_p25_walk(r, *parts, settled=None):
    """The data parts 0.1 s apart, then the escape's +++ handed to the bridge
    as data, the escape's silence, and command lines are command lines
    again. With settled, the escape waits until settled(r) is true (the
    data handed over), then keeps the guard time."""
    r.exchange(frame(ord("t"), b"+H"), b".")
    time.sleep(1.2)
    for i, part in enumerate(parts):
        if i:
            time.sleep(0.1)
        r.sock.sendall(part)
    if r.drain(3.0):
        r.fail("transparent data answered on the port")
    if settled is not None:
        end = time.monotonic() + 20
        while not settled(r):
            if time.monotonic() > end:
                r.fail("the data never went out: %r" % p25_data(r))
            time.sleep(0.1)
        if r.drain(1.5):
            r.fail("transparent data answered on the port")
    r.sock.sendall(b"+++")
    r.exchange(b"", b"\r.")
    r.exchange(b"q002F\r", VERSION)
    time.sleep(5)
    r.exchange(b"q002F\r", VERSION)
    if r.stops():
        r.fail("the journey stopped the radio: %r" % r.stops())


def transparent_p25():
    """The factory's conventional P25 network carries no packet data: the
    bridge's datagrams are refused and the session goes on."""
    r = Radio(1, ["--power-up-entry", "1"])
    try:
        r.exchange(frame(ord("t"), b"+0"), b"." + frame(ord("e"), b"006") + b".")
        transparent_p25_walk(r, b"hello")
        if p25_data(r):
            r.fail("data went on the air without packet data: %r" % p25_data(r))
    finally:
        r.close()


def transparent_p25_data():
    """With packet data on the network (field 0x1C82A) the bridge's
    datagrams go on the air to the factory's destination (SAP 0, unit 1).
    "h", then "ello" 0.1 s later: "ello" is handed over around the end of
    the first datagram; handed over within its completion, before its
    transmitter stopped, it starts on the same grant, and when that
    transmitter stops first it is sent on a new grant. Nothing is lost: the
    air carries "h" alone, then the rest of "hello" (in one datagram or more,
    as the bridge read it), then +++. A resent datagram takes the channel's
    hang time: here the escape is typed once "hello" is on the air (the
    escape during the resend is the next case)."""
    r = Radio(4, ["--power-up-entry", "1", "--codeplug-field", "0x1C82A.1=1"])

    def payloads(radio):
        out = []
        for line in p25_data(radio):
            m = re.fullmatch(r"sap 0 to 000001 (\d+) bytes ([0-9A-F]+)", line)
            if m is None or len(m.group(2)) != 2 * int(m.group(1)):
                radio.fail("not a datagram to the factory's destination: %r" % line)
            out.append(bytes.fromhex(m.group(2)))
        return out

    try:
        transparent_p25_walk(r, b"h", b"ello", settled=lambda radio: b"".join(payloads(radio)) == b"hello")
        sent = payloads(r)
        if len(sent) < 3 or sent[0] != b"h" or sent[-1] != b"+++" or b"".join(sent) != b"hello+++":
            r.fail("the air carried %r, not h, ello, then +++" % p25_data(r))
    finally:
        r.close()


def transparent_p25_escape_during_resend():
    """The escape typed while a send is still under way: "h", then "ello"
    0.1 s later; "h" goes on the air and the rest waits for the channel's
    hang time (a resend on a new grant). Once "h" is on the air and 1.2 s
    after the last byte, "+++" with its guard is typed while "hello" is not
    all out yet: the escape's silences count from the typed bytes, so 2 s
    later the mode ends (CR and "."), "q002F" is a command again, and the
    air carries "hello+++" in order (the three '+' are still data)."""
    r = Radio(6, ["--power-up-entry", "1", "--codeplug-field", "0x1C82A.1=1"])

    def joined(radio):
        out = b""
        for line in p25_data(radio):
            m = re.fullmatch(r"sap 0 to 000001 (\d+) bytes ([0-9A-F]+)", line)
            if m is None:
                radio.fail("not a datagram to the factory's destination: %r" % line)
            out += bytes.fromhex(m.group(2))
        return out

    try:
        r.exchange(frame(ord("t"), b"+H"), b".")
        time.sleep(1.2)
        r.sock.sendall(b"h")
        time.sleep(0.1)
        r.sock.sendall(b"ello")
        typed = time.monotonic()
        end = typed + 20
        while joined(r) == b"":
            if time.monotonic() > end:
                r.fail("the first datagram never went out")
            time.sleep(0.05)
        time.sleep(max(0.0, typed + 1.2 - time.monotonic()))
        if joined(r) == b"hello":
            r.fail("the rest of hello went out before the escape: no resend under way to test")
        r.sock.sendall(b"+++")
        r.exchange(b"", b"\r.")
        r.exchange(b"q002F\r", VERSION)
        end = time.monotonic() + 20
        while joined(r) != b"hello+++" and time.monotonic() < end:
            time.sleep(0.1)
        if joined(r) != b"hello+++" or p25_data(r)[0] != "sap 0 to 000001 1 bytes 68":
            r.fail("the air carried %r, not h, then ello, then +++" % p25_data(r))
        time.sleep(3)
        r.exchange(b"q002F\r", VERSION)
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()


def word_check(words):
    """The in-band frame check over 16-bit words: a CRC-16 (polynomial
    0x6815, high bit first, from 0) of their bytes, XOR 2, with the parity
    of it and the words' XOR in bit 0."""
    def eight(a, byte):
        t = (((a >> 8) ^ byte) & 0xFF) << 8
        for _ in range(8):
            t = ((t ^ 0x6815) if t & 0x8000 else t) << 1 & 0xFFFF
        return (a << 8 & 0xFFFF) ^ t
    a = x = 0
    for w in words:
        x ^= w
        a = eight(eight(a, w >> 8), w & 0xFF)
    a ^= 2
    return a | (bin(a ^ x).count("1") & 1)


def inband_short_data(payload, selection=0x3B28, address=b"********", kind=0x21):
    """The words of a short data message on the air, as hex for the board line."""
    data = bytes([0x73, kind, 13 + len(payload), 0, 1]) + address + payload
    words = [len(data)] + [data[i] << 8 | (data[i + 1] if i + 1 < len(data) else 0)
                           for i in range(0, len(data), 2)]
    return "".join("%04X" % w for w in [selection] + words + [word_check(words)])


def board(radio, line):
    with socket.create_connection(("127.0.0.1", radio.base + 20), timeout=10) as b:
        b.sendall(line.encode() + b"\n")
        answer = b.recv(100)
    if answer != b"ok\n":
        radio.fail("the board line answered %r to %r" % (answer, line))


def received_data():
    r = Radio(2)
    try:
        q1 = frame(ord("q"), b"1")
        r.exchange(q1, b".s002D\r.")
        board(r, "air inband " + inband_short_data(b"hello"))
        r.read_until(frame(ord("p"), b"1E1") + b".")  # report 30: data arrived
        r.exchange(q1, b"." + frame(ord("s"), b"hello") + b".")
        r.exchange(q1, b".s002D\r.")
        # The console tunnel: command 47's two values as j frames.
        r.sock.sendall(frame(ord("q"), b"547"))
        got = r.read_until(b"\r.j07047")
        if not got.startswith(b"..j05047"):
            r.fail("q547 answered %r" % got)
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()


def refused_services():
    """Commands whose services the radio lacks answer 6; setting 0 value 61
    (the w reports) is taken, and then w group 5 sub 0 (the guard times) is
    taken while sub 1 (fast retry) is refused."""
    r = Radio(3)
    try:
        refused = b"." + frame(ord("e"), b"006") + b"."
        for kind, payload in ((b"i", b"02"), (b"i", b"62"), (b"f", b"E1"), (b"f", b"E0")):
            r.exchange(frame(ord(kind), payload), refused)
        r.exchange(frame(ord("i"), b"09"), b".")  # A and C alone are served
        r.exchange(frame(ord("f"), b"061"), b".")
        r.exchange(frame(ord("w"), b"0501"), refused)
        r.exchange(frame(ord("w"), b"0500"), b".")
        # l needs the network's data mode 2; the factory network has 0.
        r.exchange(frame(ord("l"), b"301"), b"." + frame(ord("e"), b"003") + b".")
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()


def location_request():
    """On a network whose data mode is 2 (field 0x11554 of a test codeplug;
    the factory's networks have 0) l passes its mode check: selector 3 with
    another unit's id answers 3, with the radio's own id (q81) it reaches
    the location service request, which the radio has no service for: 6;
    selector 0 sub 4 is taken without action."""
    r = Radio(5, ["--codeplug-field", "0x11554.0=2"])
    try:
        if "kr5100: factory codeplug written" not in r.lines():
            r.fail("no fresh codeplug")
        r.sock.sendall(frame(ord("q"), b"81"))
        got = r.read_until(b"\r.")
        m = re.search(rb"q[0-9A-F]{2}0801([0-9]+)[0-9A-F]{2}\r", got)
        if m is None:
            r.fail("q81 answered %r" % got)
        own = int(m.group(1))
        other = own + 1 if own < 0xFFFFFE else own - 1
        refused = b"." + frame(ord("e"), b"006") + b"."
        r.exchange(frame(ord("l"), b"30%d" % other), b"." + frame(ord("e"), b"003") + b".")
        r.exchange(frame(ord("l"), b"30%d" % own), refused)
        r.exchange(frame(ord("l"), b"04"), b".")
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()


CASES = [
    ("transparent data on the analog channel", transparent_analog),
    ("transparent data on the P25 channel", transparent_p25),
    ("transparent data on the P25 channel with packet data", transparent_p25_data),
    ("the escape typed while a resend is under way", transparent_p25_escape_during_resend),
    ("received data fetched with q1", received_data),
    ("commands whose services the radio lacks", refused_services),
    ("the location request on a network with data mode 2", location_request),
]


def main():
    only = sys.argv[2] if len(sys.argv) > 2 else None
    for name, case in CASES:
        if only is not None and only not in name:
            continue
        print("case:", name)
        case()
    print("PASS")


if __name__ == "__main__":
    main()
