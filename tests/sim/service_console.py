#!/usr/bin/env python3
"""Service console commands end to end.

A radio started in test mode (restart letter '%') on the virtual clock; the
console client on port 0 types each line after the answer to the one
before: the air interface name (130), the event-log sub-commands (595), the
device list with the radio itself (600), the stun/kill status (519) and a
fault-log format (203 1), and the Bluetooth console (553): refused
before the activation, which the stand-in controller lets succeed.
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
    state = tempfile.mkdtemp(prefix="kr5100-service-console-")
    proc = subprocess.Popen([SIM, "--virtual", "--restart-letter", "%", "--wait-console",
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

        def exchange(line, want):
            sock.sendall(line)
            got = answer()
            if not re.fullmatch(want, got):
                fail("%r answered %r, not %r" % (line, got, want), "".join(output))

        exchange(b"130\r", rb"P25\r-")
        exchange(b"595\r", rb"SysMan Event Logging Commands:\r   autostarton  autostartoff  status  "
                 rb"setclientautostart  ls  rm  cat\r-")
        exchange(b"600\r", rb"Device Mac Type  Present\r     0 +\d+ Torso Y\r\r-")
        exchange(b"519\r", rb"Stun/Kill Status\rSupported: [yn]\rStunned:   [yn]\rCycles:    \d+\r\r-")
        exchange(b"203 1\r", rb"\r-")
        exchange(b"595 setclientautostart 7\r", rb"Missing parameters\r\r-")
        exchange(b"553 list\r", rb"\{C02\}\r-")
        exchange(b"553 start\r", rb"BLUETOOTH ACTIVATED SUCCESSFULLY\r-")
        exchange(b"553 list\r", rb"BLUETOOTH: No paired devices.\r-")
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
