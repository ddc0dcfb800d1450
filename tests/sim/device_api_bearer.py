#!/usr/bin/env python3
"""The device API keeps answering while the air data bearer is up (host clock).

- kr5100 --p25-site --location-reporting 30 --gps-fix 45.5083,-73.5533 on a
  fresh state directory: from 1 s to 40 s after the API listens a GET radio/v0
  and a CoAP ping (an empty confirmable message) go to the API every
  second; every one is answered (2.05 and a reset), and the data link's
  line comes in between: the bearer, which holds every address (netmask
  0), does not take the replies to the bridge's host side.
- Once the location service has registered with the site (its first
  periodic report), a POST location/v0 answers 2.01 and the radio prints
  'kr5100: location report triggers 400'.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from port_base import pick_base

SIM = sys.argv[1]
UP = "kr5100: data link 1 source 0 address 10.1.2.3"
API = "kr5100: device API coap://"


def fail(what, out=""):
    print("FAIL: " + what)
    for line in out.splitlines():
        print("  " + line)
    sys.exit(1)


def message(mid, code, paths=()):
    b = bytes([0x40, code, mid >> 8, mid & 0xFF])
    last = 0
    for p in paths:
        data = p.encode()
        delta = 11 - last  # Uri-Path
        b += bytes([delta << 4 | len(data)]) + data
        last = 11
    return b


def exchange(sock, addr, packet, mid, want_type, want_code):
    sock.sendto(packet, addr)
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            data, _ = sock.recvfrom(2048)
        except socket.timeout:
            break
        if len(data) >= 4 and (data[2] << 8 | data[3]) == mid:
            return (data[0] >> 4) & 3 == want_type and data[1] == want_code
    return False


def main():
    state = tempfile.mkdtemp(prefix="kr5100-api-bearer-")
    base = pick_base()
    out_path = os.path.join(state, "out")
    with open(out_path, "w") as out:
        sim = subprocess.Popen([SIM, "--state", os.path.join(state, "s"), "--port-base", str(base), "--p25-site",
                                "--location-reporting", "30", "--gps-fix", "45.5083,-73.5533"],
                               stdout=out, stderr=subprocess.STDOUT)
    try:
        addr = ("127.0.0.1", base + 30)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # The clock starts once the API listens (a fresh state directory's
        # factory codeplug is written first, which takes a while on a loaded
        # host): a datagram sent before that is lost by the host, not the radio.
        listening = time.monotonic() + 30
        while API not in open(out_path).read():
            if time.monotonic() > listening:
                fail("no '%s' within 30 s" % API, open(out_path).read())
            time.sleep(0.05)
        start = time.monotonic()
        mid = 0x100
        missed = []
        up_at = None
        while time.monotonic() - start < 40:
            t = time.monotonic() - start
            if t >= 1:
                mid += 1
                if not exchange(sock, addr, message(mid, 0x01, ("radio", "v0")), mid, 2, 0x45):
                    missed.append("GET at %.1f s" % t)
                mid += 1
                if not exchange(sock, addr, message(mid, 0x00), mid, 3, 0x00):
                    missed.append("ping at %.1f s" % t)
            if up_at is None and UP in open(out_path).read():
                up_at = t
            time.sleep(max(0.0, 1.0 - (time.monotonic() - start - t)))
        text = open(out_path).read()
        if up_at is None:
            fail("no '%s' within 40 s" % UP, text)
        if missed:
            fail("unanswered (data link up at %.1f s): %s" % (up_at, ", ".join(missed)), text)
        # The report sink is installed once the site answered the
        # registration: its first periodic report shows it.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and "kr5100: location report triggers 10" not in open(out_path).read():
            time.sleep(0.1)
        mid += 1
        if not exchange(sock, addr, message(mid, 0x02, ("location", "v0")), mid, 2, 0x41):
            fail("POST location/v0 did not answer 2.01", open(out_path).read())
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and "kr5100: location report triggers 400" not in open(out_path).read():
            time.sleep(0.1)
        text = open(out_path).read()
        if "kr5100: location report triggers 400" not in text:
            fail("no 'location report triggers 400' after the POST", text)
    finally:
        sim.send_signal(signal.SIGTERM)
        rc = sim.wait(timeout=30)
        text = open(out_path).read()
        shutil.rmtree(state, ignore_errors=True)
    if rc != 0:
        fail("the simulator exited %d on SIGTERM" % rc, text)
    print("PASS")


main()
