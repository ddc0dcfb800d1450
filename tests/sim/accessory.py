#!/usr/bin/env python3
"""The accessory connection on the simulator end to end, on the host clock
(the peer keeps host time: on the virtual clock the link's timers would run
ahead of it).

- With --accessory a fresh state directory's factory codeplug switches the
  accessory connection on: at CP start logical port 0 goes to the framed
  link (owner 15). The factory codeplug has no network of type 6, so the
  connection runs in mode 2.
- kr5100-accessory-peer on port 0 brings the link up, reports itself idle
  until the radio is idle too (after its two start-up ticks), declares
  itself ready and, once the radio has offered the connection (status 3,
  "kr5100: accessory status 3"), attaches: the radio's connection status
  shows state 6 and the peer prints "peer: linked".
- The GPS receiver keeps port 2 (the field that switches the connection on
  is also the receiver's enable, which the factory's location reporting
  keeps in use anyway).
- Accessories one after the other on the same radio each link anew: one
  that comes at once, while the radio still holds the last one's link up
  (its connection linked), and one that comes after the link was lost (the
  connection left in ready); the peer restarts such a connection first
  ("peer: restart"), the radio goes idle and offers it again.
- A second start on the same state directory keeps the codeplug and says
  that --accessory applies to a fresh one.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from port_base import pick_base

SIM = sys.argv[1]
PEER = sys.argv[2]


def fail(what, log=""):
    print("FAIL: " + what)
    print(log)
    sys.exit(1)


def start(base, state, log):
    out = open(log, "w")
    return subprocess.Popen([SIM, "--accessory", "--state", state, "--port-base", str(base), "--run-for", "600"],
                            stdout=out, stderr=subprocess.STDOUT)


def read(log):
    with open(log, errors="replace") as f:
        return f.read()


def wait_line(log, line, timeout=120):
    """Waits for a line matching the pattern."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if re.search("^" + line + "$", read(log), re.M):
            return
        time.sleep(0.05)
    fail("no %r from the simulator" % line, read(log))


def owner(port, owner):
    """The port's owner, in the port map or in a later change."""
    return r"kr5100: port %d (tcp \S+ )?owner %d" % (port, owner)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def connect(base, log, what):
    """A fresh peer on port 0 until linked; what it said."""
    peer = subprocess.run([PEER, "--port", "127.0.0.1:%d" % base, "--connect"], stdout=subprocess.PIPE,
                          timeout=120)
    said = peer.stdout.decode(errors="replace").splitlines()
    if peer.returncode != 0 or "peer: link up" not in said or said[-1] != "peer: linked":
        fail("%s: peer said %r (exit %d)" % (what, said, peer.returncode), read(log))
    return said


def main():
    root = tempfile.mkdtemp(prefix="kr5100-accessory-")
    state = os.path.join(root, "radio")
    log = os.path.join(root, "sim.log")
    try:
        base = pick_base()
        sim = start(base, state, log)
        try:
            wait_line(log, owner(0, 15))
            wait_line(log, owner(2, 5))
            connect(base, log, "the first accessory")
            wait_line(log, "kr5100: accessory status 3")
            if read(log).count("kr5100: accessory status 3\n") != 1:
                fail("the offer's status more than once", read(log))
            # At once: the radio still holds the first one's link and connection.
            said = connect(base, log, "the accessory right after")
            if "peer: restart" not in said:
                fail("the connection left linked was not restarted: %r" % said, read(log))
            # After the link was lost (three silent seconds): the connection
            # was left in ready.
            time.sleep(4)
            said = connect(base, log, "the accessory after the link was lost")
            if "peer: restart" not in said:
                fail("the connection left in ready was not restarted: %r" % said, read(log))
            out = read(log)
            if "fatal" in out or "kr5100: reset" in out:
                fail("the radio stopped", out)
        finally:
            stop(sim)
        log2 = os.path.join(root, "again.log")
        again = start(pick_base(1), state, log2)
        try:
            wait_line(log2, "kr5100: --accessory applies to a fresh state directory")
        finally:
            stop(again)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("PASS")


main()
