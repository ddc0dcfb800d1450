#!/usr/bin/env python3
"""The simulator's board control line end to end.

- On the virtual clock the user interface starts: "kr5100: ui start kind 0
  detail 0" with the factory codeplug.
- On the host clock, with a client on the line (announced at start), key 11
  (key 1) pressed and released a moment later prints its press, short press
  and release; held for a second it prints the long press before the
  release. Each command is answered "ok"; a key code no key has and a line
  that is not a command are answered "bad ...".
- The crash dump service's stop command (6) sent as a host would is refused
  on a radio in service: the reply's text is printed and the radio keeps
  answering. Started in service mode (restart letter '*'), the same command
  restarts the radio.
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from port_base import pick_base

SIM = sys.argv[1]


def fail(what, out=""):
    print("FAIL: " + what)
    print(out)
    sys.exit(1)


class Sim:
    def __init__(self, args):
        self.lines = []
        self.pending = b""
        self.proc = subprocess.Popen([SIM] + args, stdout=subprocess.PIPE)

    def until(self, start, timeout=60):
        deadline = time.time() + timeout
        while True:
            while b"\n" in self.pending:
                text, self.pending = self.pending.split(b"\n", 1)
                self.lines.append(text.decode())
                if self.lines[-1].startswith(start):
                    return self.lines[-1]
            left = deadline - time.time()
            ready, _, _ = select.select([self.proc.stdout], [], [], max(left, 0))
            if not ready:
                fail("no '%s' within %d s" % (start, timeout), "\n".join(self.lines))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                fail("the simulator ended before '%s'" % start, "\n".join(self.lines))
            self.pending += chunk

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=60)


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buf = b""

    def ask(self, line):
        self.sock.sendall(line.encode() + b"\n")
        while b"\n" not in self.buf:
            chunk = self.sock.recv(256)
            if not chunk:
                fail("the board control line closed")
            self.buf += chunk
        answer, self.buf = self.buf.split(b"\n", 1)
        return answer.decode()


def main():
    state = tempfile.mkdtemp(prefix="kr5100-board-")
    try:
        base = pick_base()
        sim = Sim(["--virtual", "--run-for", "5", "--state", state, "--port-base", str(base)])
        sim.until("kr5100: board control tcp 127.0.0.1:%d" % (base + 20))
        sim.until("kr5100: ui start kind 0 detail 0")
        sim.proc.wait(timeout=120)

        base = pick_base(1)
        sim = Sim(["--state", state, "--port-base", str(base)])
        try:
            sim.until("kr5100: board control tcp 127.0.0.1:%d" % (base + 20))
            sim.until("kr5100: ui start kind 0 detail 0")
            # Normal operation starts the engine's key handling afresh: the
            # presses come after it, not in the middle of its start.
            sim.until("kr5100: engine mode 6")
            client = Client(base + 20)
            for line, answer in (("key 23 down", "bad key code"), ("press 11", "bad command")):
                got = client.ask(line)
                if got != answer:
                    fail("'%s' answered '%s', not '%s'" % (line, got, answer))
            for hold in (0.1, 1.0):
                if client.ask("key 11 down") != "ok":
                    fail("key 11 down not ok")
                sim.until("kr5100: key 1 action 0")
                time.sleep(hold)
                if hold > 0.9:
                    # The long press comes while the key is still held.
                    sim.until("kr5100: key 1 action 3")
                if client.ask("key 11 up") != "ok":
                    fail("key 11 up not ok")
                if hold < 0.9:
                    sim.until("kr5100: key 1 action 2")
                sim.until("kr5100: key 1 action 1")
            got = [l for l in sim.lines if l.startswith("kr5100: key ") and not l.startswith("kr5100: key report")]
            want = ["kr5100: key 1 action %d" % a for a in (0, 2, 1, 0, 3, 1)]
            if got != want:
                fail("key lines %s, not %s" % (got, want), "\n".join(sim.lines))
            # The knob: each settled move is stored by the engine's selectors.
            for position in (5, 9):
                if client.ask("knob %d" % position) != "ok":
                    fail("knob %d not ok" % position)
                sim.until("kr5100: selector 0 position %d" % position)
            got = [l for l in sim.lines if l.startswith("kr5100: selector ")]
            want = ["kr5100: selector 0 position %d" % p for p in (5, 9)]
            if got != want:
                fail("selector lines %s, not %s" % (got, want), "\n".join(sim.lines))
            # The dump service's stop command is refused outside the bench modes.
            for command, reply in ((6, "Refused outside service mode."), (2, "Unimplemented")):
                if client.ask("dump %d" % command) != "ok":
                    fail("dump %d not ok" % command)
                sim.until("kr5100: dump reply " + reply)
            if any("reset:" in l for l in sim.lines):
                fail("the refused stop restarted the radio", "\n".join(sim.lines))
        finally:
            sim.stop()

        base = pick_base(2)
        sim = Sim(["--state", state, "--port-base", str(base), "--restart-letter", "*", "--expect-reset", "fatal"])
        try:
            sim.until("kr5100: PERS mode 4 reason 12")
            client = Client(base + 20)
            # The restart may come before the line's answer is written.
            client.sock.sendall(b"dump 6\n")
            sim.until("kr5100: reset: fatal")
        finally:
            sim.stop()
    finally:
        shutil.rmtree(state, ignore_errors=True)
    print("PASS")


main()
