#!/usr/bin/env python3
"""The test console end to end, as a technician's terminal reaches it.

A radio started in test mode (restart letter '%') gives port 0 to the test
console. The client is connected before the start (--wait-console) and sends
each line only after the answer to the one before: the attach prompt, a
command without a handler with and without a parameter, a line that is no
command, parameters no form takes, a line longer than 360 characters whose CR
comes in a later chunk, and the client data help of command 596 with its line
ends turned into CR; then the crypto validation console's commands 741 and
740 (a key, a refused value, the DSP's identification text and a cipher run).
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


def main():
    base = pick_base()
    state = tempfile.mkdtemp(prefix="kr5100-console-")
    proc = subprocess.Popen([SIM, "--restart-letter", "%", "--wait-console", "--port-base", str(base),
                             "--state", state, "--run-for", "30"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = []
    reader = threading.Thread(target=lambda: output.extend(l.decode(errors="replace") for l in proc.stdout))
    reader.start()
    try:
        sock = None
        for _ in range(200):
            try:
                sock = socket.create_connection(("127.0.0.1", base), timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        if sock is None:
            fail("no listener on port 0")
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
            fail("no prompt at the attach")
        exchanges = [
            (b"820\r", b"Command Not Implemented; Parameters: <none>\r-"),
            (b"820 5\r", b"Command Not Implemented; Parameters: 5 \r-"),
            (b"abc\r", b"{C01}\r-"),
            (b"33 1 2 3\r", b"{C02}\r-"),
            (b"130\r", b"P25\r-"),
        ]
        for line, want in exchanges:
            sock.sendall(line)
            got = answer()
            if got != want:
                fail("%r answered %r, not %r" % (line, got, want))
        # 361 characters: the line overflows; the CR comes in a later chunk.
        sock.sendall(b"x" * 361)
        time.sleep(0.3)
        sock.sendall(b"\r")
        got = answer()
        if got != b"{C03}\r-":
            fail("an overflowing line answered %r" % got)
        sock.sendall(b"596\r")
        got = answer()
        if not got.startswith(b"invalidate\tclientName|all - Reformat client or  on next boot.\rasciidump"):
            fail("596 answered %r" % got)
        if b"\n" in got or not got.endswith(b"Available clients are...\reventJournal\r-"):
            fail("596 answered %r" % got)
        # The crypto validation console: 741, and request lines of 740
        # that set a key, refuse a value, run a cipher and read the DSP's text.
        crypto = [
            (b"741\r", b"0\r\r-"),
            (b"740 KEY = 000102030405060708090a0b0c0d0e0f\r", b"\r-"),
            (b"740 MODE = 3\r", b"{C02}\r-"),
            (b"740 VERSION = \r", b"SIMULATED DSP PROGRAM 1.00\r\r-"),
        ]
        for line, want in crypto:
            sock.sendall(line)
            got = answer()
            if got != want:
                fail("%r answered %r, not %r" % (line, got, want))
        # The published AES-128 vector of the key above.
        sock.sendall(b"740 PLAINTEXT = 00112233445566778899aabbccddeeff\r")
        got = answer()
        if got != b"69c4e0d86a7b0430d8cdb78070b4c55a\r\r-":
            fail("a cipher run answered %r" % got)
        sock.close()
    finally:
        proc.send_signal(signal.SIGINT)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
        reader.join()
        shutil.rmtree(state, ignore_errors=True)
    out = "".join(output)
    for want in ("kr5100: PERS mode 3 reason 7\n", "kr5100: port 0 tcp 127.0.0.1:%d owner 0\n" % base):
        if want not in out:
            fail("missing %r" % want.strip(), out)
    print("ok")


if __name__ == "__main__":
    main()
