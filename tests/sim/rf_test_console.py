#!/usr/bin/env python3
"""The RF test commands end to end, with the RF hardware's view.

A radio started in test mode (restart letter '%') on the virtual clock with
--rf-trace; the console client on port 0 types each line after the answer to
the one before: the test zone (404), a direct tuning (101) whose receive
frequency the RF trace shows, a hardware timer written and read back
(330), and a front-end AGC sweep (117) answering its best setting and level
after tuning the test receiver.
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


def main():
    base = pick_base()
    state = tempfile.mkdtemp(prefix="kr5100-rf-console-")
    proc = subprocess.Popen([SIM, "--virtual", "--restart-letter", "%", "--rf-trace", "--wait-console",
                             "--port-base", str(base), "--state", state, "--run-for", "86400"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = []
    reader = threading.Thread(target=lambda: output.extend(l.decode(errors="replace") for l in proc.stdout))
    reader.start()
    try:
        sock = None
        for _ in range(400):
            try:
                sock = socket.create_connection(("127.0.0.1", base), timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        if sock is None:
            fail("no listener on port 0", "".join(output))
        sock.settimeout(20)

        def answer():
            got = b""
            while not got.endswith(b"\r-"):
                try:
                    chunk = sock.recv(4096)
                except socket.timeout:
                    fail("no complete answer: %r" % got, "".join(output))
                if not chunk:
                    fail("the console closed: %r" % got, "".join(output))
                got += chunk
            return got

        if answer() != b"\r-":
            fail("no prompt at the attach", "".join(output))
        exchanges = [
            (b"404\r", b"1\r\r-"),
            (b"101 460000000 465000000 0\r", b"\r-"),
            (b"330 104 1000\r", b"\r-"),
            (b"330 104\r", b" 1000\r-"),
        ]
        for line, want in exchanges:
            sock.sendall(line)
            got = answer()
            if got != want:
                fail("%r answered %r, not %r" % (line, got, want), "".join(output))
        # The sweep answers [best setting, best level] when it ends.
        sock.sendall(b"117 455000000 1 1\r")
        got = answer()
        if not re.match(rb"^\s*\d+\r\s*\d+\r+-$", got):
            fail("117 answered %r" % got, "".join(output))
        # The receive tuning reaches the hardware shortly after the prompt,
        # within the synthesizer's step (about 5 Hz) of the frequency asked.
        tuned_re = re.compile(r"^kr5100: rf rx tuned (\d+) Hz$")

        def tuned():
            return [int(m.group(1)) for m in (tuned_re.match(l.strip()) for l in list(output)) if m]

        for hz_asked in (465000000, 455000000):
            for _ in range(100):
                if any(abs(hz - hz_asked) <= 5 for hz in tuned()):
                    break
                time.sleep(0.05)
            else:
                fail("no receive tuning to %d Hz; tunings seen: %r" % (hz_asked, tuned()[-5:]), "".join(output))
        sock.close()
    finally:
        proc.send_signal(signal.SIGINT)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
        reader.join()
        shutil.rmtree(state, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
