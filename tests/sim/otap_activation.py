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

        server.send(datagram(ACTIVATE_COMMAND, ENTITY, SUFI + b"\x00", checksum=1, ns=2))
        answer = next_datagram(server, 13, 8)
        if answer is None:
            fail("no ACTIVATE_RESPONSE", sim.lines)
        if answer[3:6] != b"\x00\x00\x00" or answer[6:11] != SUFI + b"\x05":
            fail("ACTIVATE_RESPONSE %s" % answer.hex(" "))

        server.send(datagram(QUERY_STATUS_COMMAND, ENTITY, ns=3))
        status = next_datagram(server, 12, 5)
        if status is None:
            fail("no QUERY_STATUS_RESPONSE", sim.lines)
        if status[6:] != bytes([0xFF] * 4) + SUFI + b"\x05":
            fail("QUERY_STATUS_RESPONSE %s" % status.hex(" "))

        server.send(datagram(ROLLBACK_COMMAND, ENTITY, SUFI + b"\x00", checksum=1, ns=4))
        answer = next_datagram(server, 14, 8)
        if answer is None:
            fail("no ROLLBACK_RESPONSE", sim.lines)
        if answer[6:11] != SUFI + b"\x05":
            fail("ROLLBACK_RESPONSE %s" % answer.hex(" "))
    finally:
        sim.stop()
        server.close()
        shutil.rmtree(state, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
