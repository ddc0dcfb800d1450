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
  radio) then holds the new image;
- the new image carries the image text "QKR5100_2.00.00.0002" (--text); an
  ACTIVATE of 00000200 restarts the radio through the update sequence (the
  boot loader's restarts, declared); the boot loader starts slot 2 and the
  board runs from it: after the ACTIVATE_RESPONSE (result 0) the device API's
  system/v0/versions (coap-client, protoc) shows that text as image_version,
  where the factory radio showed "QKR5100_1.00.00.0001".
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from otap_register import Sim, fail, free_udp_port, next_datagram
from otap_server import ACTIVATE_RESPONSE, OtapServer
from port_base import pick_base

SIM = sys.argv[1]
TOOL = sys.argv[2]
PROTO = sys.argv[3]
ENTITY = 0x123456
TARGET0_SIZE = 0x7FFFC
NEW_TEXT = "QKR5100_2.00.00.0002"
CLIENT = "coap-client-notls"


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


def drain(sim):
    """Takes what the simulator printed so far (its pipe never fills)."""
    while select.select([sim.proc.stdout], [], [], 0)[0]:
        chunk = os.read(sim.proc.stdout.fileno(), 4096)
        if not chunk:
            return
        sim.pending += chunk
    while b"\n" in sim.pending:
        text, sim.pending = sim.pending.split(b"\n", 1)
        sim.lines.append(text.decode(errors="replace"))


def image_version(work, url, timeout):
    """image_version of system/v0/versions, asked until the API answers."""
    out = os.path.join(work, "versions.bin")
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(out):
            os.remove(out)
        subprocess.run([CLIENT, "-B", "10", "-o", out, url + "system/v0/versions"], cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20, check=False)
        if os.path.exists(out) and os.path.getsize(out) > 0:
            with open(out, "rb") as f:
                text = subprocess.run(["protoc", "--decode=pb.SystemVersions", "-I", PROTO,
                                       os.path.join(PROTO, "device_api.proto")], stdin=f, capture_output=True,
                                      text=True, check=True).stdout
            for line in text.splitlines():
                if line.strip().startswith("image_version:"):
                    return line.split(":", 1)[1].strip().strip('"')
            return text
    return None


def activate(sim, server, work, url):
    """ACTIVATE of the manifest; the answer after the update sequence's
    restarts, then the image text the running slot holds."""
    server.activate(ENTITY, 0x200)
    end = time.monotonic() + 240
    answer = None
    while answer is None and time.monotonic() < end:
        drain(sim)
        data = server.receive(0.2)
        if data is not None and data[0] == 0x80 | ACTIVATE_RESPONSE:
            answer = data
    drain(sim)
    if answer is None:
        fail("no ACTIVATE_RESPONSE", sim.lines[-60:])
    if answer[6:11] != bytes([0, 0, 2, 0, 0]):
        fail("ACTIVATE_RESPONSE %s, not 00000200 result 0" % answer.hex(" "), sim.lines[-60:])
    resets = [l for l in sim.lines if l.startswith("kr5100: reset:")]
    if not resets or any(l != "kr5100: reset: boot loader" for l in resets):
        fail("restarts: %s" % resets, sim.lines[-60:])
    got = image_version(work, url, 60)
    drain(sim)
    if got != NEW_TEXT:
        fail("image_version after the update: %r, not %r" % (got, NEW_TEXT), sim.lines[-40:])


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
    tool("image", "--target", 0, "--size", TARGET0_SIZE, "--seed", 9, "--text", NEW_TEXT, new)
    tool("bzdiff", "--sufi", "00000201", "--target", 0, "--base", 0, old, new, patch)
    tool("manifest", "--sufi", "00000200", "--version", "OTAPTEST:1.0.0.0:0", "--file", "00000201", manifest)
    with open(new, "rb") as f:
        new_image = f.read()

    server = OtapServer(port)
    sim = Sim(["--otap-server", str(port), "--state", state, "--port-base", base, "--run-for", "600",
               "--expect-reset", "boot-loader"])
    url = "coap://127.0.0.1:%d/" % (int(base) + 30)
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
        if image_version(work, url, 30) != "QKR5100_1.00.00.0001":
            fail("the factory image_version is not the factory text", sim.lines[-40:])
        activate(sim, server, work, url)
    finally:
        sim.stop()
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
