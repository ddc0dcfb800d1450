#!/usr/bin/env python3
"""A software update received over the air on the simulator end to end (host
clock, fresh state directory):

- a first short run with --otap-server P makes the state directory; its
  serial-flash.img holds target 0's first copy in image slot 1 (0x80000);
- kr5100-otap makes a new target-0 image (its boot information block lets
  the image check pass), a BZDIFF40 software file from the first copy to it
  (SUFI 00000201), and a manifest 00000200 listing that file with a
  version record the radio's version text does not start with (so the
  check does not apply);
- the second run registers, the server offers the manifest and the patch,
  leaving 5 % of the blocks out of the first sending, and hears a done for
  each; the simulator prints 'kr5100: otap received 00000200',
  'kr5100: otap received 00000201' and 'kr5100: otap manifest 00000200 ready';
- image slot 2 of serial-flash.img (0x100000, the second copy of a fresh
  radio) then holds the new image.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from otap_register import Sim, fail, free_udp_port, next_datagram
from otap_server import OtapServer
from port_base import pick_base

SIM = sys.argv[1]
TOOL = sys.argv[2]
ENTITY = 0x123456
TARGET0_SIZE = 0x7FFFC


def tool(*args):
    subprocess.run([TOOL] + [str(a) for a in args], check=True)


def slot(state, offset):
    with open(os.path.join(state, "serial-flash.img"), "rb") as f:
        f.seek(offset)
        return f.read(TARGET0_SIZE)


def wait_for(sim, wanted, timeout):
    """Waits until every wanted line was printed, in any order."""
    end = time.monotonic() + timeout
    while not all(w in sim.lines for w in wanted):
        if time.monotonic() > end:
            fail("missing %s" % [w for w in wanted if w not in sim.lines], sim.lines[-40:])
        try:
            sim.until("kr5100: otap", max(end - time.monotonic(), 0.1))
        except SystemExit:
            fail("missing %s" % [w for w in wanted if w not in sim.lines], sim.lines[-40:])


def main():
    work = tempfile.mkdtemp(prefix="kr5100-otap-transfer-")
    state = os.path.join(work, "radio")
    port = free_udp_port()
    base = str(pick_base())
    first = Sim(["--otap-server", str(port), "--state", state, "--port-base", base, "--run-for", "2"])
    first.until("kr5100: boot 1: tasks released", 60)
    first.proc.wait(timeout=60)

    old = os.path.join(work, "old.img")
    new = os.path.join(work, "new.img")
    patch = os.path.join(work, "patch.dat")
    manifest = os.path.join(work, "manifest.dat")
    with open(old, "wb") as f:
        f.write(slot(state, 0x80000))
    tool("image", "--target", 0, "--size", TARGET0_SIZE, "--seed", 9, new)
    tool("bzdiff", "--sufi", "00000201", "--target", 0, "--base", 0, old, new, patch)
    tool("manifest", "--sufi", "00000200", "--version", "OTAPTEST:1.0.0.0:0", "--file", "00000201", manifest)
    with open(new, "rb") as f:
        new_image = f.read()

    server = OtapServer(port)
    sim = Sim(["--otap-server", str(port), "--state", state, "--port-base", base, "--run-for", "240"])
    try:
        sim.until("kr5100: boot 1: tasks released", 60)
        if next_datagram(server, 1, 14) is None:
            fail("no REGISTER_COMMAND", sim.lines)
        sim.until("kr5100: otap registered entity 123456", 10)
        for path in (manifest, patch):
            with open(path, "rb") as f:
                if not server.offer(ENTITY, f.read(), drop=5, seed=3):
                    fail("no done for %s" % os.path.basename(path), sim.lines[-40:])
        wait_for(sim, ["kr5100: otap received 00000200", "kr5100: otap received 00000201",
                       "kr5100: otap manifest 00000200 ready"], 120)
        if slot(state, 0x100000) != new_image:
            fail("image slot 2 does not hold the new image")
    finally:
        sim.stop()
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
