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
  answered 6 (the channel is digital) and "+H" enters the mode, left again by
  the escape (its three '+' handed to the data bridge).
"""
import os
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


def transparent_p25():
    r = Radio(1, ["--power-up-entry", "1"])
    try:
        r.exchange(frame(ord("t"), b"+0"), b"." + frame(ord("e"), b"006") + b".")
        r.exchange(frame(ord("t"), b"+H"), b".")
        time.sleep(1.2)
        r.sock.sendall(b"+++")
        r.exchange(b"", b"\r.")
        r.exchange(b"q002F\r", VERSION)
        time.sleep(5)
        r.exchange(b"q002F\r", VERSION)
        if r.stops():
            r.fail("the journey stopped the radio: %r" % r.stops())
    finally:
        r.close()


CASES = [
    ("transparent data on the analog channel", transparent_analog),
    ("transparent data on the P25 channel", transparent_p25),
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
