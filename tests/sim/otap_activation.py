#!/usr/bin/env python3
"""Over-the-air activation and rollback commands on the simulator end to end
(host clock, fresh state directory), after registration:

- an ACTIVATE_COMMAND with its CRC trailer for SUFI 1234ABCD, whose manifest
  the radio never received, is answered by an ACTIVATE_RESPONSE (type 13)
  carrying that SUFI and result 5;
- a QUERY_STATUS_COMMAND then reports no update in force, and the last
  response: SUFI 1234ABCD, result 5 (kept in persistent variable 52);
- a ROLLBACK_COMMAND with its CRC trailer for that SUFI, which is not the
  update in force, is answered by a ROLLBACK_RESPONSE (type 14) with result 5.
"""
import os
import shutil
import sys
import tempfile

from otap_register import Sim, fail, free_udp_port, next_datagram
from otap_server import ACTIVATE_COMMAND, QUERY_STATUS_COMMAND, OtapServer, datagram
from port_base import pick_base

ENTITY = 0x123456
ROLLBACK_COMMAND = 10
SUFI = bytes([0x12, 0x34, 0xAB, 0xCD])


def exchanges(sim, server):
    """The three commands in turn, each with the answer it must get."""
    status = bytes([0xFF] * 4) + SUFI + b"\x05"
    steps = [
        ("ACTIVATE_RESPONSE", datagram(ACTIVATE_COMMAND, ENTITY, SUFI + b"\x00", checksum=1, ns=2), 13,
         SUFI + b"\x05"),
        ("QUERY_STATUS_RESPONSE", datagram(QUERY_STATUS_COMMAND, ENTITY, ns=3), 12, status),
        ("ROLLBACK_RESPONSE", datagram(ROLLBACK_COMMAND, ENTITY, SUFI + b"\x00", checksum=1, ns=4), 14,
         SUFI + b"\x05"),
    ]
    for name, command, kind, want in steps:
        server.send(command)
        got = next_datagram(server, kind, 8)
        if got is None:
            fail("no " + name, sim.lines)
        # To T 0 (the server), then the payload.
        if got[3:6] != b"\x00\x00\x00" or got[6:] != want:
            fail("%s %s" % (name, got.hex(" ")))


def main():
    state = tempfile.mkdtemp(prefix="kr5100-otap-activation-")
    port = free_udp_port()
    server = OtapServer(port)
    sim = Sim(["--otap-server", str(port), "--state", os.path.join(state, "radio"),
               "--port-base", str(pick_base()), "--run-for", "60"])
    try:
        sim.until("kr5100: boot 1: tasks released", 60)
        if next_datagram(server, 1, 14) is None:
            fail("no REGISTER_COMMAND", sim.lines)
        sim.until("kr5100: otap registered entity 123456", 10)
        exchanges(sim, server)
    finally:
        for end in (sim.stop, server.close, lambda: shutil.rmtree(state, ignore_errors=True)):
            end()
    print("PASS")


if __name__ == "__main__":
    main()
