#!/usr/bin/env python3
"""The packet data bearer over the air on the simulator.

- kr5100 --virtual --p25-site --run-for 60 on a fresh state directory: the
  start key check arms the bearer manager, the registration starts its
  period, 10 s later the radio asks the site for its data channel, the site
  grants it and its FNE accepts the radio's context activation with
  10.1.2.3, and the radio reports the link up after the registered line.
"""
import shutil
import subprocess
import sys
import tempfile

from port_base import pick_base

SIM = sys.argv[1]
WANT = "kr5100: data link 1 source 0 address 10.1.2.3"


def fail(what, lines=()):
    print("FAIL: " + what)
    for line in lines:
        print("  " + line)
    sys.exit(1)


def main():
    state = tempfile.mkdtemp(prefix="kr5100-data-bearer-")
    try:
        run = subprocess.run([SIM, "--virtual", "--p25-site", "--state", state, "--port-base", str(pick_base()),
                              "--run-for", "60"], stdout=subprocess.PIPE, timeout=300)
    finally:
        shutil.rmtree(state, ignore_errors=True)
    lines = run.stdout.decode(errors="replace").splitlines()
    if run.returncode != 0:
        fail("the simulator exited with %d" % run.returncode, lines)
    registered = next((i for i, l in enumerate(lines) if l.startswith("kr5100: registered unit ")), None)
    if registered is None:
        fail("no registered line", lines)
    up = [i for i, l in enumerate(lines) if l == WANT]
    if len(up) != 1:
        fail("want one '%s', got %d" % (WANT, len(up)), lines)
    if up[0] < registered:
        fail("the data link came up before the registration", lines)
    print("PASS")


main()
