"""A port base for a simulator under test whose exposed ports (base + 0, 1, 2
and 10, and the board control line at base + 20) and its UDP bridge's device
API and OTAP server rows (UDP base + 30 and + 31) are free now, so that
parallel runs do not collide."""
import os
import socket
import sys


def ports_free(base):
    for p in (0, 1, 2, 10, 20):
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", base + p))
        except OSError:
            return False
        finally:
            s.close()
    for p in (30, 31):
        u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            u.bind(("127.0.0.1", base + p))
        except OSError:
            return False
        finally:
            u.close()
    return True


# Bases stay below the kernel's ephemeral range (32768 up on Linux), where an
# outgoing connection of any other test could take a port between this check
# and the simulator's listen.
SPAN = 12000


# Every base starts a slot of 32 ports, so two simulators' ports never
# overlap in part: a simulator that has passed the check but not yet listened
# cannot hold a port of a neighbouring base another run is checking now.
SLOT = 32
SLOTS = SPAN // SLOT


def pick_base(n=0):
    """Derived from the process id (runs started one after the other get
    different slots), and n for each simulator the process runs at the same
    time."""
    slot = (os.getpid() * 37 + n * 53) % SLOTS
    for _ in range(50):
        base = 20000 + slot * SLOT
        if ports_free(base):
            return base
        slot = (slot + 1) % SLOTS
    print("FAIL: no free port base")
    sys.exit(1)
