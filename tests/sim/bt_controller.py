#!/usr/bin/env python3
"""The simulator's Bluetooth controller options end to end.

- `--help` lists `--bt-chip` and `--bt-snoop`; a chip it does not know is
  refused with exit 2 and a line naming the choices.
- A run with `--bt-snoop` and each chip starts its capture in the state
  directory: the btsnoop header (version 1, datalink 1002, H4), which
  `btmon -r` reads; a second boot of the same run adds to it rather than
  starting it again.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from port_base import pick_base

SIM = sys.argv[1]


def fail(what, out=""):
    print("FAIL: " + what)
    print(out)
    sys.exit(1)


def main():
    out = subprocess.run([SIM, "--help"], capture_output=True, text=True).stdout
    for option in ("--bt-chip bcm|cc|none", "--bt-snoop"):
        if option not in out:
            fail("--help does not list " + option, out)
    bad = subprocess.run([SIM, "--bt-chip", "xyz"], capture_output=True, text=True)
    if bad.returncode == 0 or "bad --bt-chip value 'xyz' (bcm, cc or none)" not in bad.stderr:
        fail("--bt-chip xyz was not refused", bad.stdout + bad.stderr)

    tmp = tempfile.mkdtemp(prefix="kr5100-bt-")
    try:
        for chip in ("bcm", "cc", "none"):
            state = os.path.join(tmp, chip)
            run = subprocess.run([SIM, "--virtual", "--run-for", "2", "--state", state, "--port-base",
                                  str(pick_base()), "--bt-chip", chip, "--bt-snoop"],
                                 capture_output=True, text=True, timeout=300)
            if run.returncode != 0:
                fail("the run with --bt-chip %s ended with %d" % (chip, run.returncode), run.stdout + run.stderr)
            path = os.path.join(state, "bt-hci.snoop")
            with open(path, "rb") as f:
                head = f.read()
            if head[:16] != b"btsnoop\0\x00\x00\x00\x01\x00\x00\x03\xea":
                fail("%s: not a btsnoop H4 capture: %r" % (chip, head[:16]))
            if shutil.which("btmon") is None:
                fail("btmon is missing (scripts/setup-deps.sh tests installs bluez)")
            mon = subprocess.run(["btmon", "-r", path], capture_output=True, text=True, timeout=60)
            if mon.returncode != 0:
                fail("btmon -r refused the capture", mon.stdout + mon.stderr)
        # A fatal stop restarts the radio in a new image: the capture goes on.
        state = os.path.join(tmp, "restart")
        run = subprocess.run([SIM, "--virtual", "--run-for", "4", "--state", state, "--port-base",
                              str(pick_base()), "--bt-snoop", "--fatal-after", "1", "--expect-reset", "fatal"],
                             capture_output=True, text=True, timeout=300)
        if "kr5100: boot 2" not in run.stdout:
            fail("no second boot", run.stdout + run.stderr)
        with open(os.path.join(state, "bt-hci.snoop"), "rb") as f:
            data = f.read()
        if data.count(b"btsnoop\0") != 1:
            fail("the second boot started the capture again")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("ok")


main()
