"""A port base for a simulator under test whose exposed ports (base + 0, 1, 2
and 10, and the board control line at base + 20) and its UDP bridge's device
API and OTAP server rows (UDP base + 30 and + 31) are free now, so that
parallel runs do not collide."""
import os
import socket
import sys
import tempfile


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


# A test keeps its base for its whole run and starts simulators on it one
# after the other: between two of them its ports are free, and another test's
# check alone would take the slot. Each taken slot is reserved in a file
# holding the owner's process id until that process ends.
RESERVED = os.path.join(tempfile.gettempdir(), "kr5100-port-slots")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def reserve(slot, owner):
    """Reserves the slot for owner unless a live process holds it."""
    os.makedirs(RESERVED, exist_ok=True)
    path = os.path.join(RESERVED, str(slot))
    try:
        with open(path) as f:
            holder = int(f.read().strip() or 0)
        if holder not in (0, owner) and alive(holder):
            return False
        os.unlink(path)
    except (FileNotFoundError, ValueError):
        pass
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    except FileExistsError:
        return False  # another test took it at this moment
    with os.fdopen(fd, "w") as f:
        f.write(str(owner))
    return True


def pick_base(n=0):
    """Derived from the process id (runs started one after the other get
    different slots), and n for each simulator the process runs at the same
    time. The owner is the test: this process when a Python test imports the
    module, its parent shell when a shell test runs it through python3 -c."""
    owner = os.getppid() if sys.argv and sys.argv[0] == "-c" else os.getpid()
    slot = (os.getpid() * 37 + n * 53) % SLOTS
    for _ in range(SLOTS):
        base = 20000 + slot * SLOT
        if ports_free(base) and reserve(slot, owner):
            return base
        slot = (slot + 1) % SLOTS
    print("FAIL: no free port base")
    sys.exit(1)
