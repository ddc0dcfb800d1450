#!/usr/bin/env python3
"""The serial command protocol end to end, as an attached device reaches it.

With --serial-command a fresh state directory's factory codeplug puts the
protocol on logical port 0: the PERS task gives the port to owner 4, the
session writes its line end and, once the services start has run, reports
start mode 0 ("p031F086\\r."). The device (connected before the start with
--wait-console) then sends command lines and reads the answers: a command
accepted without action, a wrong checksum, the identity frame of "fv" (its
checksum computed here), an unknown letter and a remote unit command line. '^' at a line start gives the
port back to its default owner and, through the one-time power event, asks
for the boot loader. Before that, the extension command's statistics
count, commands whose services the radio lacks refused (the indication
mask with B, E and F, setting E, a unit check dial), and the remote control session: started by setting 0, ready once
its radio session is granted, UZA1's capability frame, and E, after which
lines are line-mode lines again. A second start on the same state directory keeps the
codeplug and says that --serial-command applies to a fresh one.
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
        # The session ends with '^', a restart into the boot loader.
        self.proc = subprocess.Popen([SIM, "--serial-command", "--wait-console", "--state", state,
                                      "--port-base", str(base), "--run-for", "30", "--expect-reset", "boot-loader"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.reader = threading.Thread(
            target=lambda: self.output.extend(l.decode(errors="replace") for l in self.proc.stdout))
        self.reader.start()

    def text(self):
        return "".join(self.output)

    def wait_for(self, line, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if line + "\n" in self.text():
                return
            time.sleep(0.05)
        fail("no %r" % line, self.text())

    def wait_for_any(self, lines, timeout=30):
        """Waits for the first of several whole lines; the one seen."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            text = self.text()
            for line in lines:
                if line + "\n" in text:
                    return line
            time.sleep(0.05)
        fail("none of %r" % (lines,), self.text())

    def stops(self):
        """The fatal and reset lines printed so far."""
        return [l for l in self.text().splitlines() if l.startswith(("kr5100: fatal:", "kr5100: reset:"))]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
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


def exchange(sock, line, want, sim):
    sock.sendall(line)
    got = b""
    deadline = time.monotonic() + 20
    while not got.endswith(want) or len(got) < len(want):
        sock.settimeout(max(deadline - time.monotonic(), 0.01))
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            break
        if not chunk:
            break
        got += chunk
    if got != want:
        fail("%r answered %r, not %r" % (line, got, want), sim.text())


def main():
    state_root = tempfile.mkdtemp(prefix="kr5100-scp-")
    state = os.path.join(state_root, "radio")
    try:
        base = pick_base()
        sim = Sim(base, state)
        try:
            sock = connect(base, sim)
            sim.wait_for("kr5100: serial command protocol on port 0")
            # The port map is printed once the ports are attached; the PERS
            # task hands port 0 to the protocol (owner 4) before that on a
            # slow build, after it on a fast one.
            mapped = "kr5100: port 0 tcp 127.0.0.1:%d owner " % base
            if sim.wait_for_any([mapped + "4", mapped + "22"]) == mapped + "22":
                sim.wait_for("kr5100: port 0 owner 4")
            got = read_until(sock, b"p031F086\r.", sim)
            if not got.startswith(b"\r"):
                fail("the session's line end first: %r" % got, sim.text())
            time.sleep(0.5)
            sock.settimeout(0.2)
            try:
                sock.recv(4096)  # whatever the start reported besides
            except socket.timeout:
                pass
            exchange(sock, b"e01XE2\r", b".", sim)
            exchange(sock, b"e01X00\r", b".e03002A6\r.", sim)
            sock.sendall(b"fv\r")
            sock.settimeout(20)
            got = read_until(sock, b"\r", sim)
            # The identity text is at most 32 characters; the frame's checksum
            # is computed here.
            size = int(got[2:4], 16) if len(got) >= 4 else -1
            if not got.startswith(b". ") or not 0 < size <= 32 or got[1:] != frame(ord(" "), got[4:4 + size]):
                fail("fv answered %r" % got, sim.text())
            if b"instance_" not in got[4:4 + size]:
                fail("fv: not the identity text: %r" % got, sim.text())
            exchange(sock, b"x0028\r", b".e03001A7\r.", sim)
            # The query command's version answer.
            exchange(sock, b"q002F\r", b".m0854103.069A\r.", sim)
            # The test-state selector: normal operation, not the console's test mode.
            exchange(sock, frame(ord("q"), b"b"), b"." + frame(ord("f"), b"1") + b".", sim)
            # The packet data status: report 39 with 0 (no SNDCP context),
            # its idle marker, then the command's.
            exchange(sock, frame(ord("q"), b"91"), b"." + frame(ord("p"), b"270") + b"..", sim)
            # A remote unit command line (frame "b"), taken since location
            # reporting over data started: a presence request to unit 17 is
            # accepted (an unknown frame would answer e001).
            exchange(sock, frame(ord("b"), b"17,0,0,0a,"), b".", sim)
            # Setting A 1: the phone list, each k frame followed by ".".
            sock.sendall(b"f02A1C6\r")
            got = read_until(sock, b"k02F0BD\r.", sim)
            if not got.startswith(b".k01004\r.") or not got.endswith(b".k02F0BD\r."):
                fail("fA1 answered %r" % got, sim.text())
            # Extension reports on (setting 0, value 61), then group 10's
            # event count of group 2.
            exchange(sock, b"f03061A0\r", b".", sim)
            exchange(sock, b"w071005002CA\r", b".w0A100000200035\r", sim)
            # Group 1 is the receiver's timing lap timer: its eight points.
            exchange(sock, frame(ord("w"), b"1005001"), b"." + frame(ord("w"), b"1000001008"), sim)
            # Groups 2 and 3 go to the packet data service's test interface:
            # group 3's state trace on and off, group 2's unknown request
            # refused there (3).
            exchange(sock, frame(ord("w"), b"03011"), b".", sim)
            exchange(sock, frame(ord("w"), b"0299"), b"." + frame(ord("e"), b"003") + b".", sim)
            exchange(sock, frame(ord("w"), b"03010"), b".", sim)
            # Commands whose services the radio lacks are refused (6): the
            # indication mask with B, E and F, setting E (packet data service
            # start and stop), a kind 6 service dial (unit check).
            refused = b"." + frame(ord("e"), b"006") + b"."
            exchange(sock, frame(ord("i"), b"62"), refused, sim)
            exchange(sock, frame(ord("f"), b"E1"), refused, sim)
            exchange(sock, frame(ord("f"), b"E0"), refused, sim)
            exchange(sock, frame(ord("d"), b"66,77,5"), b"." + frame(ord("e"), b"006") + b".", sim)
            # Setting 0, value 0: the remote control session. Its frames are
            # the only output: "M" "R" once its radio session is granted.
            sock.sendall(b"f0200D8\r")
            read_until(sock, b"M01R00\r", sim)
            sock.sendall(b"U03ZA17C\r")
            got = read_until(sock, b"+01U1F\r", sim)
            size = int(got[1:3], 16) if len(got) >= 3 else -1
            if not got.startswith(b"+") or got[:size + 6] != frame(ord("+"), got[3:3 + size]):
                fail("UZA1 answered %r" % got, sim.text())
            if not got[3:10] == b"UZA01FF" or not got[3:3 + size].endswith(b"03.03"):
                fail("UZA1: not the capability frame: %r" % got, sim.text())
            sock.sendall(b"E005B\r")
            got = read_until(sock, b"+01E2F\r", sim)
            if not got.startswith(b"+01E2F\r"):
                fail("E answered %r" % got, sim.text())
            # Reports the exit sets off may follow; then lines again.
            time.sleep(0.5)
            sock.settimeout(0.2)
            try:
                sock.recv(4096)
            except socket.timeout:
                pass
            exchange(sock, b"q002F\r", b".m0854103.069A\r.", sim)
            # Transparent mode on the analog factory channel, left with the
            # escape sequence: silence, "+++", silence; then lines again.
            exchange(sock, b"t01+00\r", b".", sim)
            time.sleep(1.2)
            sock.sendall(b"+++")
            time.sleep(2.5)
            exchange(sock, b"", b"\r.", sim)
            exchange(sock, b"e01XE2\r", b".", sim)
            exchange(sock, b"q002F\r", b".m0854103.069A\r.", sim)
            # The session so far ran without a stop or a restart.
            if sim.stops():
                fail("the session stopped the radio: %r" % sim.stops(), sim.text())
            sock.sendall(b"^")
            sim.wait_for("kr5100: port 0 owner 22")
            sim.wait_for("kr5100: reset: boot loader")
            if sim.stops()[0] != "kr5100: reset: boot loader":
                fail("'^' did not restart into the boot loader first: %r" % sim.stops(), sim.text())
            sock.close()
        finally:
            sim.stop()
        base2 = pick_base(1)
        again = Sim(base2, state)
        try:
            sock = connect(base2, again)
            again.wait_for("kr5100: --serial-command applies to a fresh state directory")
            sock.close()
        finally:
            again.stop()
    finally:
        shutil.rmtree(state_root, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
