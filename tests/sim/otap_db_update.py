#!/usr/bin/env python3
"""An over-the-air database update on the factory radio end to end (host
clock, fresh state directory, no options but --otap-server and the kit's
--state and --port-base), through the programming server of otap_server.py
and files made by kr5100-otap:

- update: the server offers a manifest (00004100, one passing hardware-id
  check on the factory text "TKR5100UA1SB1_1", one passing version check on
  "Qinstance_KR5100_1.00.00.0001", one database file) and the database file
  00004200, whose script renames the first channel from "CHANNEL 1" to
  "OTA TEST" (instance 1, table 0x49, record 2, field 0); both arrive and the
  manifest is ready. ACTIVATE restarts the radio into the update sequence:
  'kr5100: otap db update 00004100 patching', then '... result 0', a restart,
  and after the re-registration the ACTIVATE_RESPONSE with result 0; the home
  screen draws "OTA TEST"; a status query answers current 00004100;
- rollback: ROLLBACK of 00004100 restarts into the restore: 'kr5100: otap db
  rollback result 0', the home screen draws "CHANNEL 1" again, the status
  answers current FFFFFFFF, and a second ROLLBACK answers the stored result
  (0) without a restart;
- damaged: the script file 00004400 with one payload byte flipped (the "ws"
  block's checksum) and its CRC recomputed is accepted, but the engine
  refuses the line: result 3, "CHANNEL 1" still drawn, the radio registered
  again and the ACTIVATE_RESPONSE carries 3;
- interrupted: on a second run of the same state directory a good update
  (00004500 / 00004600) is activated and the simulator killed (SIGKILL, a
  power cut) as the patch step starts; a third run resumes the sequence,
  which ends with result 0, and the home screen draws the old name or the
  new one whole.

The first start after each sequence shows the update notice ("Update
ended"); the radio is then switched off and on (a new run on the state
directory) and the home screen is read in normal operation. Every restart is
the boot loader restart the sequence asks for (declared, counted); no fatal
stop. The killed run keeps its fault events in a file of
its own, which must hold no undeclared event.
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zlib

from otap_register import free_udp_port
from otap_server import ACTIVATE_RESPONSE, QUERY_STATUS_RESPONSE, ROLLBACK_RESPONSE, OtapServer, crc16_gsm
from port_base import pick_base

SIM = sys.argv[1]
TOOL = sys.argv[2]
ENTITY = 0x123456
VARIANT = 1  # the factory radio's platform variant

# Instance 1, begin, select table 0x49 narrowed to record 2, field 0, write
# the counted text "OTA TEST" (count 8, then 8 bytes), commit.
SCRIPT = """# rename the first channel
91 01                              # p: codeplug instance 1
80                                 # b: open a write
88 49 0002 0002 00 00              # x: table 0x49, record 2, field 0
8B 00 09 08 4F54412054455354 sum   # ws: block 0, 9 bytes, checksum
81                                 # e: commit
"""

WORK = tempfile.mkdtemp(prefix="kr5100-otap-db-")


def fail(what, lines=()):
    print("FAIL: " + what)
    for line in lines:
        print("  " + line)
    shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(1)


def tool(*args):
    subprocess.run([TOOL] + [str(a) for a in args], check=True)


def make_update(manifest, script, damage=False):
    """The manifest and script files of one update; damage flips the last
    byte of the script's "ws" line (its block checksum) and recomputes the
    file's CRCs, so the file is accepted and the line refused."""
    lines = os.path.join(WORK, "lines.txt")
    with open(lines, "w") as f:
        f.write(SCRIPT)
    m = os.path.join(WORK, "%08X.dat" % manifest)
    s = os.path.join(WORK, "%08X.dat" % script)
    tool("manifest", "--sufi", "%X" % manifest, "--hw", "TKR5100UA1SB1:1:1:%d" % VARIANT,
         "--version", "Qinstance_KR5100:1.0.0.1:%d" % VARIANT, "--file", "%X:%d" % (script, VARIANT), m)
    tool("script", "--sufi", "%X" % script, lines, s)
    with open(s, "rb") as f:
        data = bytearray(f.read())
    if damage:
        # The checksum byte stands just before the CR that ends the "ws"
        # line, the third CR from the end; 0x53 ^ 1 needs no escape.
        cr = [i for i, b in enumerate(data) if b == 0x0D][-2]
        data[cr - 1] ^= 0x01
        ext = data[14] << 8 | data[15]
        payload = bytes(data[18 + ext:])
        data[10:14] = zlib.crc32(payload).to_bytes(4, "big")
        head = bytearray(data[:18])
        head[16:18] = b"\x00\x00"
        data[16:18] = crc16_gsm(bytes(head) + bytes(data[18:18 + ext])).to_bytes(2, "big")
    with open(m, "rb") as f:
        return f.read(), bytes(data)


class Radio:
    """One simulator process, its output in a file (read as it grows, so a
    full pipe never holds the radio up), beside the server."""

    def __init__(self, server, state, base, label, events=None):
        self.server = server
        self.state = state
        self.base = base
        self.runs = 0
        self.out = os.path.join(WORK, "sim-%s.out" % label)
        env = dict(os.environ)
        if events is not None:
            env["KR5100_EVENTS"] = events
        self.proc = subprocess.Popen([SIM, "--otap-server", str(server.port), "--state", state, "--port-base",
                                      str(base), "--expect-reset", "boot-loader"],
                                     stdout=open(self.out, "wb"), stderr=subprocess.STDOUT, env=env)
        self.seen = 0  # lines already consumed by wait
        self.answers = []  # (kind, SUFI, result) of the radio's answers, in order
        self.board = None

    def lines(self):
        with open(self.out, "rb") as f:
            return f.read().decode(errors="replace").splitlines()

    def pump(self, timeout):
        """Serves the radio's datagrams for up to timeout seconds."""
        data = self.server.receive(max(timeout, 0.001))
        if data is not None and len(data) >= 11 and data[0] & 0x7F in (
                ACTIVATE_RESPONSE, ROLLBACK_RESPONSE, QUERY_STATUS_RESPONSE):
            kind = data[0] & 0x7F
            result = data[14] if kind == QUERY_STATUS_RESPONSE else data[10]
            self.answers.append((kind, int.from_bytes(data[6:10], "big"), result,
                                 int.from_bytes(data[10:14], "big")))

    def wait(self, *texts, timeout=90):
        """Waits for a line starting with each text (in any order) after the
        last line waited for."""
        end = time.monotonic() + timeout
        while True:
            lines = self.lines()
            at = []
            for text in texts:
                found = [i for i in range(self.seen, len(lines)) if lines[i].startswith(text)]
                if not found:
                    break
                at.append(found[0])
            if len(at) == len(texts):
                self.seen = max(at) + 1
                return
            if self.proc.poll() is not None:
                fail("the simulator ended before %s" % (texts,), lines[-40:])
            if time.monotonic() > end:
                fail("no %s" % (texts,), lines[-60:])
            self.pump(0.05)

    def answer(self, kind, timeout=60):
        """The next answer of that kind: (SUFI, result, last SUFI)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for i, a in enumerate(self.answers):
                if a[0] == kind:
                    del self.answers[i]
                    return a[1:]
            self.pump(0.05)
        fail("no answer of type %d" % kind, self.lines()[-60:])

    def texts(self):
        """The texts the screens draw (board control 'display texts')."""
        if self.board is None:
            self.board = socket.create_connection(("127.0.0.1", self.base + 20), timeout=30)
        self.board.sendall(b"display texts\n")
        got, buf = [], b""
        while True:
            while b"\n" not in buf:
                ready = select.select([self.board], [], [], 0.05)[0]
                if ready:
                    chunk = self.board.recv(4096)
                    if not chunk:
                        fail("the board control line closed")
                    buf += chunk
                else:
                    self.pump(0)
            line, buf = buf.split(b"\n", 1)
            line = line.decode(errors="replace")
            if line == "ok":
                return got
            if line.startswith("bad"):
                fail("display texts: " + line)
            got.append(line[line.index('"') + 1:-1])

    def stop(self):
        if self.board is not None:
            self.board.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def registered(radio):
    # Normal operation (the home screen up) and the programming server's
    # registration, in whichever order they come.
    radio.wait("kr5100: otap registered entity 123456", "kr5100: engine mode 6")


def offer(radio, manifest, script, m, s):
    for data in (m, s):
        if not radio.server.offer(ENTITY, data):
            fail("the radio did not take file %s" % data[1:5].hex(), radio.lines()[-40:])
    radio.wait("kr5100: otap manifest %08X ready" % manifest)
    for sufi in (manifest, script):
        if "kr5100: otap received %08X" % sufi not in radio.lines():
            fail("no 'otap received %08X'" % sufi, radio.lines()[-40:])


def name_drawn(radio, name):
    texts = radio.texts()
    other = "CHANNEL 1" if name == "OTA TEST" else "OTA TEST"
    if name not in texts or other in texts:
        fail("the home screen draws %s, not '%s'" % (texts, name), radio.lines()[-40:])


def restarts(radio):
    return [l for l in radio.lines() if l.startswith("kr5100: reset:")]


def clean(radio):
    for l in restarts(radio):
        if l != "kr5100: reset: boot loader":
            fail("a restart not asked for: " + l, radio.lines()[-40:])
    if any("fatal:" in l for l in radio.lines()):
        fail("a fatal stop", radio.lines()[-60:])


def outcome(radio, kind, sufi, result, resets):
    """The start after a sequence: registered again, the outcome answered,
    the update notice on the glass; then the radio is switched off and on
    (the notice shows once) and comes up in normal operation."""
    radio.wait("kr5100: otap registered entity 123456")
    if radio.answer(kind)[:2] != (sufi, result):
        fail("%08X did not answer result %d" % (sufi, result), radio.lines()[-40:])
    if len(restarts(radio)) not in resets:
        fail("restarts: %s, not %s" % (restarts(radio), resets), radio.lines()[-60:])
    texts = radio.texts()
    if "Update ended" not in texts:
        fail("no update notice on the glass: %s" % texts, radio.lines()[-40:])
    clean(radio)
    return power_cycle(radio)


def power_cycle(radio):
    radio.stop()
    radio.runs += 1
    again = Radio(radio.server, radio.state, radio.base, "run%d" % radio.runs)
    again.runs = radio.runs
    registered(again)
    return again


def main():
    state = os.path.join(WORK, "radio")
    server = OtapServer(free_udp_port())
    server.port = server.sock.getsockname()[1]
    base = pick_base()
    radio = Radio(server, state, base, "run0")
    try:
        registered(radio)

        # ---- update ----
        m, s = make_update(0x4100, 0x4200)
        offer(radio, 0x4100, 0x4200, m, s)
        server.activate(ENTITY, 0x4100)
        radio.wait("kr5100: otap db update 00004100 patching")
        radio.wait("kr5100: otap db update 00004100 result 0")
        radio = outcome(radio, ACTIVATE_RESPONSE, 0x4100, 0, (2,))
        name_drawn(radio, "OTA TEST")
        server.query(ENTITY)
        if radio.answer(QUERY_STATUS_RESPONSE)[0] != 0x4100:
            fail("the status does not name 00004100 as in force")

        # ---- rollback ----
        server.rollback(ENTITY, 0x4100)
        radio.wait("kr5100: otap db rollback result 0")
        # Three restarts: the request; the overlay step, which finds the
        # database open (the radio was in normal operation) and restarts with
        # it kept closed; the end of the restore.
        radio = outcome(radio, ROLLBACK_RESPONSE, 0x4100, 0, (3,))
        name_drawn(radio, "CHANNEL 1")
        server.query(ENTITY)
        if radio.answer(QUERY_STATUS_RESPONSE)[0] != 0xFFFFFFFF:
            fail("the status names an update in force after the rollback")
        server.rollback(ENTITY, 0x4100)
        if radio.answer(ROLLBACK_RESPONSE)[:2] != (0x4100, 0):
            fail("a second rollback did not answer the stored result")

        # ---- damaged script ----
        m, s = make_update(0x4300, 0x4400, damage=True)
        offer(radio, 0x4300, 0x4400, m, s)
        server.activate(ENTITY, 0x4300)
        radio.wait("kr5100: otap db update 00004300 result 3")
        # Three restarts: the request; the overlay rollback, which finds the
        # database the refused script had opened and restarts with it kept
        # closed; the end of the restore.
        radio = outcome(radio, ACTIVATE_RESPONSE, 0x4300, 3, (3,))
        name_drawn(radio, "CHANNEL 1")

        # ---- interrupted: a power cut as the patch step starts ----
        radio.stop()
        events = os.path.join(WORK, "cut.events")
        radio = Radio(server, state, base, "cut", events=events)
        registered(radio)
        m, s = make_update(0x4500, 0x4600)
        offer(radio, 0x4500, 0x4600, m, s)
        server.activate(ENTITY, 0x4500)
        radio.wait("kr5100: otap db update 00004500 patching")
        radio.proc.kill()
        radio.proc.wait()
        clean(radio)
        with open(events) as f:
            unexpected = [l for l in f.read().splitlines() if l.startswith("unexpected")]
        if unexpected:
            fail("undeclared fault events before the power cut: %s" % unexpected)
        radio.board = None
        radio = Radio(server, state, base, "resumed")
        radio.runs = 10
        # Resumed: the backup restored, a restart, the update applied again,
        # a restart (none when the cut came after the sequence's end).
        radio = outcome(radio, ACTIVATE_RESPONSE, 0x4500, 0, (0, 2))
        texts = radio.texts()
        if ("OTA TEST" in texts) == ("CHANNEL 1" in texts):
            fail("after the power cut the home screen draws %s" % texts)
        clean(radio)
    finally:
        radio.stop()
        server.close()
    shutil.rmtree(WORK, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
