#!/usr/bin/env python3
"""The README's examples that quote output, run as written.

Usage: readme_examples.py KR5100 KR5100_PROG README KR5100_ACCESSORY_PEER

Each case names commands and output lines exactly as the README writes them
(both are looked up in the README, so a change there that the case does not
follow fails here), runs the commands with build/kr5100 and build/kr5100-prog
replaced by the programs under test, and checks that the quoted lines are
printed, in that order, each as a whole line (other lines may come between
them). Every simulator runs on a port base and a state directory of its own;
the README's ports (5100 + p) are moved to that base.
"""
import concurrent.futures
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from port_base import pick_base

SIM, PROG, README, ACCESSORY_PEER = (os.path.abspath(a) for a in sys.argv[1:5])
README_RAW = open(README, encoding="utf-8").read()
README_TEXT = " ".join(README_RAW.split())
WORK = tempfile.mkdtemp()
FAILURES = []
CHECKED = set()  # the README texts the cases use
STARTED = []  # programs in the background, ended at the latest when the test ends
# The runs whose '^' restarts the radio into the boot loader declare it to the
# stop guard through the environment: their command lines are the README's.
BOOT_LOADER = dict(os.environ, KR5100_EXPECT_RESET="boot-loader")


def fail(what, out=""):
    FAILURES.append(what)
    print("FAIL: " + what)
    if out:
        print(out)


def in_readme(text):
    """text appears in the README (blanks and line breaks between words aside)."""
    text = " ".join(text.split())
    CHECKED.add(text)
    if text not in README_TEXT:
        fail("the README no longer writes: " + text)
        return False
    return True


def unchecked_quotes():
    """Output lines the README quotes that no case checks: those in `...` and
    the lines of code blocks, from a program's prefix on. Patterns (with <...>
    or ...) and the bare prefix are not output lines."""
    quotes = re.findall(r"`(kr5100(?:-prog)?: [^`]*)`", README_RAW)
    in_block = False
    for line in README_RAW.splitlines():
        if line.startswith("```"):
            in_block = not in_block
        elif in_block and re.match(r"kr5100(-prog)?: ", line):
            quotes.append(line)
    for q in quotes:
        q = " ".join(q.split())
        if q not in CHECKED and q != "kr5100:" and not re.search(r"<[a-z]+>|\.\.\.", q):
            fail("the README quotes output that no case here checks: " + q)


def in_order(lines, want):
    """The first of want not found after the ones before it, None when all are."""
    it = iter(lines)
    for w in want:
        if not any(line == w for line in it):
            return w
    return None


class Case:
    """A README example: commands in README form, moved to our programs and ports."""

    def __init__(self, name, n):
        self.name = name
        self.base = pick_base(n)
        self.dir = os.path.join(WORK, name)
        os.mkdir(self.dir)

    def ports(self, text):
        return re.sub(r"\b51(\d\d)\b", lambda m: str(self.base + int(m.group(1))), text)

    def argv(self, command):
        """The README command as an argument list for our programs."""
        in_readme(command)
        words = shlex.split(self.ports(command.rstrip(" &")))
        if words[0] == "build/kr5100":
            # A command that names its own state directory keeps it (inside
            # the case's folder); the others share the case's.
            state = [] if "--state" in words else ["--state", os.path.join(self.dir, "state")]
            return [SIM] + words[1:] + ["--port-base", str(self.base)] + state
        if words[0] == "build/kr5100-prog":
            return [PROG] + words[1:]
        if words[0] == "build/kr5100-accessory-peer":
            return [ACCESSORY_PEER] + words[1:]
        return words

    def lines(self, quoted):
        """The README's quoted output lines, with our ports."""
        return [self.ports(q) for q in quoted if in_readme(q)]

    def check(self, what, out, want, rc=None, want_rc=None):
        missing = in_order(out.splitlines(), self.lines(want))
        if missing is not None:
            fail("%s: %s: '%s' not printed where the README says" % (self.name, what, missing), out)
        if want_rc is not None and rc != want_rc:
            fail("%s: %s: exit %s, the README says %d" % (self.name, what, rc, want_rc), out)


class Running:
    """A program in the background whose output is read line by line."""

    def __init__(self, argv, cwd, **kw):
        self.proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
        STARTED.append(self.proc)
        self.text = b""
        self.ended = False

    def until(self, start, timeout=60, after=None):
        """Reads until a line starting with start (None: to the end of the output),
        if after is given one after the first line starting with after; False if the
        output ended or stalled first."""
        deadline = time.monotonic() + timeout

        def seen():
            lines = self.out().splitlines()
            if after is not None:
                first = next((i for i, line in enumerate(lines) if line.startswith(after)), None)
                lines = [] if first is None else lines[first + 1:]
            return any(line.startswith(start) for line in lines)

        while start is None or not seen():
            left = deadline - time.monotonic()
            if self.ended or left <= 0:
                return False
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                self.text += chunk
                self.ended = not chunk
        return True

    def finish(self, timeout=60):
        self.until(None, timeout)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()

    def out(self):
        return self.text.decode(errors="replace")


def run(case, command, timeout=120):
    argv = case.argv(command)
    r = subprocess.run(argv, cwd=case.dir, capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout, r.stderr


def start_and_state():
    """The first start on the virtual clock: factory codeplug, port map, the PERS
    task's decision, CP state; the start-up seam; the emergency intent; the
    power-down."""
    c = Case("start", 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 5")
    c.check("first start", out, ["kr5100: factory codeplug written",
                                 "kr5100: board control tcp 127.0.0.1:5120",
                                 "kr5100: port 0 tcp 127.0.0.1:5100 owner 22",
                                 "kr5100: port 1 tcp 127.0.0.1:5101 owner 24",
                                 "kr5100: port 2 tcp 127.0.0.1:5102 owner 24",
                                 "kr5100: port 10 tcp 127.0.0.1:5110 owner 22",
                                 "kr5100: ui start kind 0 detail 0",
                                 "kr5100: port 2 owner 5",
                                 "kr5100: PERS mode 2 reason 7",
                                 "kr5100: engine mode 2",
                                 "kr5100: engine mode 4",
                                 "kr5100: channel 0 running",
                                 "kr5100: channel context: channel 0 network 0 type 1 mode 0",
                                 "kr5100: CP state 3"], rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 5 --cp-start 1837")
    c.check("running state", out, ["kr5100: PERS mode 1 (start-up skipped)",
                                   "kr5100: channel 0 running",
                                   "kr5100: channel context: channel 0 network 0 type 1 mode 0",
                                   "kr5100: CP state 2"], rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --emergency-after 5 --run-for 25")
    c.check("emergency", out, ["kr5100: emergency started kind 0",
                               "kr5100: emergency status 0 word 4",
                               "kr5100: emergency status 2 word 4"], rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --state p25-state --power-up-entry 1 --emergency-after 10 --run-for 15")
    c.check("emergency on the P25 entry", out, ["kr5100: emergency started kind 0",
                                                "kr5100: emergency status 0 word 4",
                                                "kr5100: emergency status 2 word 2"], rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --emergency-action 1 --emergency-after 5 --run-for 25")
    c.check("emergency of kind 1", out, ["kr5100: emergency started kind 1",
                                         "kr5100: emergency status 1 word 4",
                                         "kr5100: emergency status 2 word 4"], rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --power-down-after 2")
    c.check("power-down", out, ["kr5100: power off"], rc, 0)
    if out.splitlines()[-1:] != ["kr5100: power off"]:
        fail("start: the power-down did not end with its power off line", out)


def board_script_display():
    """A board script reads the display on the virtual clock."""
    c = Case("board_script", 6)
    in_readme("With `show.txt` holding the line `2 display`:")
    with open(os.path.join(c.dir, "show.txt"), "w") as f:
        f.write("2 display\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 3 --board-script show.txt")
    c.check("board script", out, ["kr5100: board: ok"], rc, 0)
    rows = [line for line in out.splitlines() if line.startswith("kr5100: board: |")]
    if len(rows) != 64 or not any(line.startswith("kr5100: board: display 128x64 ") for line in out.splitlines()):
        fail("board script: the display's header and 64 rows not printed", out)


def service_mode_dialog():
    """A service mode's dialog read through a board script."""
    c = Case("service_dialog", 9)
    in_readme("With `texts.txt` holding the line `5 display texts`:")
    with open(os.path.join(c.dir, "texts.txt"), "w") as f:
        f.write("5 display texts\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 6 --restart-letter '%' --board-script texts.txt")
    c.check("service mode dialog", out, ["kr5100: engine mode 7", 'kr5100: board: text 9 33 2 "Test mode"'], rc, 0)


def bluetooth_power_on():
    """`bt on` from a board script: the controller comes on and the stack starts."""
    c = Case("bluetooth", 10)
    in_readme("With `bt.txt` holding the line `3 bt on`:")
    with open(os.path.join(c.dir, "bt.txt"), "w") as f:
        f.write("3 bt on\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 8 --board-script bt.txt")
    c.check("bt on", out, ["kr5100: bluetooth controller BCM4329", "kr5100: bluetooth power result 0"], rc, 0)
    in_readme("with `--bt-chip none` the result is")
    argv = c.argv("build/kr5100 --virtual --run-for 8 --board-script bt.txt")
    argv[argv.index("--state") + 1] += "-none"
    done = subprocess.run(argv + ["--bt-chip", "none"], cwd=c.dir, capture_output=True, text=True, timeout=120)
    c.check("bt on without a module", done.stdout, ["kr5100: bluetooth power result 7"], done.returncode, 0)


def bluetooth_manager():
    """`bt <command>` lines: the manager starts, cycles over nothing and refuses a bad position."""
    c = Case("bluetooth_manager", 12)
    in_readme("With `manager.txt` holding the lines `3 bt 1`, `3.5 bt 4` and `8 bt 19 5`:")
    with open(os.path.join(c.dir, "manager.txt"), "w") as f:
        f.write("3 bt 1\n3.5 bt 4\n8 bt 19 5\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 10 --board-script manager.txt")
    c.check("bt manager", out, ["kr5100: bt status 1 reason 1 link 1 value 0 name ''",
                                "kr5100: bt status 11 reason 11 link 0 value 0 name ''",
                                "kr5100: bt notice 19 value 19"], rc, 0)


def bluetooth_headset():
    """A headset the manager connects; its push-to-talk texts key and release the transmitter."""
    c = Case("bt-headset", 13)
    lines = ["1 bt remote add 001BDC0F6001 name Headset profiles hsp,spp", "2 bt 1", "3 bt search", "12 bt select 0",
             '25 bt remote send 001BDC0F6001 "+VGS"', '28 bt remote send 001BDC0F6001 "-VGS"']
    in_readme("With `headset.txt` holding the lines")
    for line in lines:
        in_readme(line)
    with open(os.path.join(c.dir, "headset.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 32 --board-script headset.txt")
    c.check("bt headset", out, ["kr5100: bt remote 001BDC0F6001 linked", "kr5100: bt remote 001BDC0F6001 audio open"],
            rc, 0)
    in_readme("`kr5100: transmitting channel 0 on 451.0000 MHz at <t> s` right after 25 s")
    in_readme("`kr5100: transmit end at <t> s, <n> voice frames` right after 28 s")
    on = re.search(r"^kr5100: transmitting channel 0 on 451\.0000 MHz at 25\.\d+ s$", out, re.M)
    end = re.search(r"^kr5100: transmit end at 28\.\d+ s, \d+ voice frames$", out, re.M)
    if on is None or end is None:
        fail("bt headset: the push-to-talk did not key and release as the README says", out)


def bluetooth_console():
    """A remote from a board script, paired and written to from the Bluetooth console (553)."""
    c = Case("bt-console", 12)
    in_readme("`1 bt remote add 001BDC0F6001 name Headset profiles hsp,spp pin 1234`:")
    with open(os.path.join(c.dir, "remotes.txt"), "w") as f:
        f.write("1 bt remote add 001BDC0F6001 name Headset profiles hsp,spp pin 1234\n")
    sim = Running(c.argv("build/kr5100 --restart-letter '%' --wait-console --board-script remotes.txt &"),
                  c.dir)
    if not sim.until("kr5100: waiting for a client"):
        fail("bt console: no wait for a console client", sim.out())
        sim.proc.kill()
        return
    nc = subprocess.Popen(c.argv("nc -C 127.0.0.1 5100"), cwd=c.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    STARTED.append(nc)
    got = b""

    def until(text):
        nonlocal got
        deadline = time.monotonic() + 60
        while text.encode() not in got and time.monotonic() < deadline:
            ready, _, _ = select.select([nc.stdout], [], [], max(0, deadline - time.monotonic()))
            if ready:
                chunk = os.read(nc.stdout.fileno(), 4096)
                if not chunk:
                    break
                got += chunk
        if text.encode() not in got:
            fail("bt console: no %r in %r" % (text, got), sim.out())
            return False
        got = got[got.index(text.encode()) + len(text):]
        return True

    if not until("\r-"):  # the console holds the port: what is typed now is read
        sim.proc.kill()
        return
    steps = (("553 start", "BLUETOOTH ACTIVATED SUCCESSFULLY"),
             ("553 scan", "BLUETOOTH DEVICE FOUND: Headset DEVADDR: 00:1B:DC:0F:60:01  DEVICE_ID: 0"),
             (None, "BLUETOOTH SCAN: Number of Devices Found: 1"),
             ("553 pair 0", "Please enter pincode:"),
             ("553 pincode 1234", "BLUETOOTH PAIRING COMPLETED SUCCESSFULLY"),
             ("553 connect 0 2", "BLUETOOTH CONNECTED SUCCESSFULLY"))
    for command, text in steps:
        in_readme(text)
        if command is not None:
            in_readme("`%s`" % command)
            if command.startswith("553 connect"):
                in_readme("A moment later (the paired list follows the report)")
                time.sleep(1.0)
            nc.stdin.write(command.encode() + b"\n")
            nc.stdin.flush()
        if not until(text):
            break
    in_readme("`553 spptx 0 hello`")
    nc.stdin.write(b"553 spptx 0 hello\n")
    nc.stdin.flush()
    if not sim.until("kr5100: bt remote 001BDC0F6001 serial"):
        fail("bt console: nothing sent to the remote", sim.out())
    stop_in_order("bt console", sim)
    nc.stdin.close()
    try:
        nc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        nc.kill()
    c.check("bt console", sim.out(), ["kr5100: bt remote 001BDC0F6001 paired pin '1234'",
                                      "kr5100: bt remote 001BDC0F6001 linked",
                                      "kr5100: bt remote 001BDC0F6001 serial 68656C6C6F"])


def caret_from_the_console():
    """--wait-console, and a '^' typed into nc inside the window."""
    if shutil.which("nc") is None:
        fail("caret: nc is missing (scripts/setup-deps.sh installs it)")
        return
    c = Case("caret", 1)
    sim = Running(c.argv("build/kr5100 --virtual --wait-console --trace --run-for 5 &"), c.dir, env=BOOT_LOADER)
    if not sim.until("kr5100: waiting for a client"):
        fail("caret: no wait for a console client", sim.out())
        sim.proc.kill()
        return
    nc = subprocess.Popen(c.argv("nc 127.0.0.1 5100"), cwd=c.dir, stdin=subprocess.PIPE,
                          stdout=subprocess.DEVNULL)
    STARTED.append(nc)
    if sim.until("kr5100: port 0 tcp"):
        nc.stdin.write(b"^\n")
        nc.stdin.flush()
    # The restarted radio holds its clock again until the next byte: Enter once more.
    if sim.until("kr5100: boot 2: start") and sim.until("kr5100: port 10 tcp", after="kr5100: boot 2: start"):
        in_readme("The restarted radio holds its clock again until the client's next byte (press Enter once more)")
        nc.stdin.write(b"\n")
        nc.stdin.flush()
    rc = sim.finish()
    nc.stdin.close()
    try:
        nc.wait(timeout=30)  # the simulator's end closes the connection
    except subprocess.TimeoutExpired:
        nc.kill()
        fail("caret: nc did not end with the simulator")
    c.check("'^' in the window", sim.out(), ["kr5100: reset: boot loader", "kr5100: next boot letter A"], rc, 0)


def stop_in_order(name, sim):
    """The stop signals the README names end a running radio in order."""
    sim.proc.send_signal(signal.SIGHUP)
    rc = sim.finish()
    if rc != 0 or not re.search(r"^kr5100: stopped at [0-9.]+ s radio time$", sim.out(), re.M):
        fail("%s: SIGHUP did not stop the radio in order (exit %d)" % (name, rc), sim.out())


def started(c, command, name):
    """The simulator on the host clock, as ./run.sh starts it, up to its released tasks."""
    sim = Running(c.argv(command), c.dir)
    if not sim.until("kr5100: boot 1: tasks released", timeout=120):
        fail("%s: the simulator did not start" % name, sim.out())
        sim.proc.kill()
        return None
    return sim


def prog_service_mode():
    """Restart letter '*': service mode, the programming protocol on port 0, the
    client's information items and an export with the key file."""
    c = Case("service", 2)
    sim = started(c, "build/kr5100 --restart-letter '*' &", "service")
    if sim is None:
        return
    c.check("service mode", sim.out(), ["kr5100: PERS mode 4 reason 12", "kr5100: engine mode 8"])
    rc, out, err = run(c, "build/kr5100-prog --port 127.0.0.1:5100 info")
    if rc != 0 or '"KR5100 P25 phase 2 portable"' not in out:
        fail("service: info: exit %d" % rc, out + err)
    step = "(umask 077; echo 00112233445566778899AABBCCDDEEFF >key.hex)"
    in_readme(step)
    subprocess.run(["bash", "-c", step], cwd=c.dir, check=True)
    if os.stat(os.path.join(c.dir, "key.hex")).st_mode & 0o077:
        fail("service: the key file made as the README says is readable by others")
    rc, out, err = run(c, "build/kr5100-prog --port 127.0.0.1:5100 --key-file key.hex export instance1.img")
    if rc != 0 or not os.path.getsize(os.path.join(c.dir, "instance1.img")):
        fail("service: export: exit %d" % rc, out + err)
    stop_in_order("service", sim)


def prog_normal_start():
    """A radio started normally gives the programming protocol no port."""
    c = Case("normal", 3)
    sim = started(c, "build/kr5100", "normal")
    if sim is None:
        return
    rc, _, err = run(c, "build/kr5100-prog --port 127.0.0.1:5100 info")
    c.check("client", err, ["kr5100-prog: time-out: no prompt from the radio: no prompt within 5000 ms"], rc, 1)
    stop_in_order("normal", sim)


def device_api_address():
    """The device API's address line, at port base + 30."""
    c = Case("api", 7)
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 3")
    c.check("device API", out, ["kr5100: device API coap://127.0.0.1:5130/"], rc, 0)


def otap_server_address():
    """The OTAP server's line, then the same start on the kept state directory."""
    c = Case("otap", 11)
    command = "build/kr5100 --virtual --run-for 3 --otap-server 5140"
    rc, out, _ = run(c, command)
    c.check("otap server", out, ["kr5100: otap server 127.0.0.1:5140"], rc, 0)
    rc, out, _ = run(c, command)
    c.check("otap server again", out,
            ["kr5100: --otap-server applies to a fresh state directory", "kr5100: otap server 127.0.0.1:5140"], rc, 0)


def help_on_standard_output():
    """Both programs' --help, as the README points to them: usage on standard output."""
    for program, where in ((SIM, "`build/kr5100 --help` lists the simulator's options"),
                           (PROG, "(`--help` lists its commands)")):
        in_readme(where)
        r = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
        if r.returncode != 0 or not r.stdout.startswith("usage: ") or r.stderr:
            fail("%s --help: exit %d, want 0 and the usage on standard output only" % (program, r.returncode),
                 r.stdout + r.stderr)


def test_console_session():
    """Restart letter '%': the test console on port 0, and a session with nc -C."""
    if shutil.which("nc") is None:
        fail("console: nc is missing (scripts/setup-deps.sh installs it)")
        return
    c = Case("console", 4)
    sim = Running(c.argv("build/kr5100 --restart-letter '%' --wait-console &"), c.dir)
    if not sim.until("kr5100: waiting for a client"):
        fail("console: no wait for a console client", sim.out())
        sim.proc.kill()
        return
    nc = subprocess.Popen(c.argv("nc -C 127.0.0.1 5100"), cwd=c.dir, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
    STARTED.append(nc)

    def answer():
        got = b""
        deadline = time.monotonic() + 30
        while not got.endswith(b"\r-") and time.monotonic() < deadline:
            ready, _, _ = select.select([nc.stdout], [], [], max(0, deadline - time.monotonic()))
            if ready:
                chunk = os.read(nc.stdout.fileno(), 4096)
                if not chunk:
                    break
                got += chunk
        return got

    def send(text):
        nc.stdin.write(text.encode() + b"\n")
        nc.stdin.flush()

    if answer() != b"\r-":
        fail("console: no prompt at the start", sim.out())
    in_readme("`820 5` the same text with `5` and a blank in place of `<none>`")
    for line, want, text in (
            ("820", b"Command Not Implemented; Parameters: <none>\r-",
             "`820` answers `Command Not Implemented; Parameters: <none>`"),
            ("820 5", b"Command Not Implemented; Parameters: 5 \r-", "`820 5` the same text"),
            ("abc", b"{C01}\r-", "A line that is no command answers `{C01}` (`abc`)"),
            ("33 1 2 3", b"{C02}\r-", "parameters the command does not take `{C02}` (`33 1 2 3`)")):
        in_readme(text)
        send(line)
        got = answer()
        if got != want:
            fail("console: %r answered %r" % (line, got))
    in_readme("the next CR answers `{C03}` (press Enter once more)")
    nc.stdin.write(b"x" * 361)  # typed, Enter not yet pressed
    nc.stdin.flush()
    time.sleep(0.3)
    send("")
    got = answer()
    if got != b"{C03}\r-":
        fail("console: a line of 361 characters answered %r" % got)
    in_readme("`596` lists the client data commands and regions, each line ended by CR")
    send("596")
    got = answer()
    if b"\n" in got or not got.startswith(b"invalidate\t") or not got.endswith(b"\reventJournal\r-"):
        fail("console: 596 answered %r" % got)
    stop_in_order("console", sim)
    nc.stdin.close()
    try:
        nc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        nc.kill()
    c.check("test mode", sim.out(), ["kr5100: PERS mode 3 reason 7", "kr5100: port 0 tcp 127.0.0.1:5100 owner 0"])


def serial_command_session():
    """--serial-command on a fresh state directory, and a session with nc -C."""
    if shutil.which("nc") is None:
        fail("scp: nc is missing (scripts/setup-deps.sh installs it)")
        return
    c = Case("scp", 8)
    command = "build/kr5100 --serial-command --wait-console &"
    sim = Running(c.argv(command), c.dir, env=BOOT_LOADER)
    if not sim.until("kr5100: waiting for a client"):
        fail("scp: no wait for a client", sim.out())
        sim.proc.kill()
        return
    nc = subprocess.Popen(c.argv("nc -C 127.0.0.1 5100"), cwd=c.dir, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
    STARTED.append(nc)

    def read_until(want, timeout=60):
        got = b""
        deadline = time.monotonic() + timeout
        while want not in got and time.monotonic() < deadline:
            ready, _, _ = select.select([nc.stdout], [], [], max(0, deadline - time.monotonic()))
            if ready:
                chunk = os.read(nc.stdout.fileno(), 4096)
                if not chunk:
                    break
                got += chunk
        return got

    def drain(quiet=1.0, limit=15):
        # Unsolicited reports of the start (late on a loaded machine) must not
        # land in the answer read next.
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            ready, _, _ = select.select([nc.stdout], [], [], quiet)
            if not ready or not os.read(nc.stdout.fileno(), 4096):
                return

    in_readme("reports its start mode: `p031F086` and the idle marker `.`")
    if b"p031F086\r." not in read_until(b"p031F086\r."):
        fail("scp: no start mode report", sim.out())
    # The reports of the start of normal operation come next; the commands
    # follow once they are out.
    time.sleep(3)
    for line, want, text in (
            ("e01XE2", b".", "`e01XE2` is accepted without action and answers `.`"),
            ("e01X00", b".e03002A6\r.", "`e01X00` has a wrong checksum and answers `.e03002A6`"),
            ("x0028", b".e03001A7\r.", "`x0028` is no command and answers `.e03001A7` and `.`")):
        in_readme(text)
        drain()
        nc.stdin.write(line.encode() + b"\n")
        nc.stdin.flush()
        got = read_until(want, 20)
        if not got.endswith(want):
            fail("scp: %r answered %r" % (line, got))
    nc.stdin.write(b"^")
    nc.stdin.flush()
    sim.until("kr5100: reset: boot loader")
    stop_in_order("scp", sim)
    nc.stdin.close()
    try:
        nc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        nc.kill()
    c.check("serial command", sim.out(), ["kr5100: serial command protocol on port 0",
                                          "kr5100: port 0 tcp 127.0.0.1:5100 owner 4",
                                          "kr5100: port 0 owner 22", "kr5100: reset: boot loader"])
    second_start(c, "--serial-command")


def transparent_walk():
    """The transparent data walk-through: the client's paced bytes through nc,
    the radio's transmit and in-band lines."""
    if shutil.which("nc") is None:
        fail("transparent: nc is missing (scripts/setup-deps.sh installs it)")
        return
    c = Case("transparent", 15)
    sim = Running(c.argv("build/kr5100 --serial-command --wait-console --run-for 30 &"), c.dir)
    if not sim.until("kr5100: waiting for a client"):
        fail("transparent: no wait for a client", sim.out())
        sim.proc.kill()
        return
    client = ("sh -c 'sleep 4; printf \"t01+00\\r\"; sleep 1.2; printf hello; sleep 3; printf +++; sleep 2.5; "
              "printf \"q002F\\r\"; sleep 1' | nc -q 1 127.0.0.1 5100")
    in_readme(client)
    r = subprocess.run(["sh", "-c", c.ports(client)], cwd=c.dir, capture_output=True, timeout=120)
    in_readme("The client reads `.`, then `\\r.` at the escape's end and the version answer "
              "`.m0854103.069A` of `q002F`.")
    want = b".\r..m0854103.069A\r."
    if not r.stdout.endswith(want) or not r.stdout.startswith(b"\rp031F086\r."):
        fail("transparent: the client read %r" % r.stdout)
    sim.finish(60)
    c.check("transparent", sim.out(), ["kr5100: inband sent 3 bytes 2B2B2B"])
    if not any(l.startswith("kr5100: transmitting channel 0 on 451.0000 MHz at ") for l in sim.out().splitlines()):
        fail("transparent: no keying", sim.out())


def second_start(c, option):
    """A start with the option on the case's state directory, which holds a codeplug now."""
    r = subprocess.run([SIM, option, "--virtual", "--run-for", "1", "--port-base", str(c.base),
                        "--state", os.path.join(c.dir, "state")], cwd=c.dir, capture_output=True, text=True,
                       timeout=120)
    c.check("second start", r.stdout, ["kr5100: %s applies to a fresh state directory" % option], r.returncode, 0)


def accessory_connection():
    """--accessory on a fresh state directory, the accessory peer linking,
    and a second start on the same directory."""
    c = Case("accessory", 19)
    sim = started(c, "build/kr5100 --accessory &", "accessory")
    if sim is None:
        return
    rc, out, _ = run(c, "build/kr5100-accessory-peer --port 127.0.0.1:5100 --connect")
    for text in ("`peer: link up`", "`peer: linked`"):
        in_readme(text)
    if rc != 0 or out.splitlines()[-1:] != ["peer: linked"] or "peer: link up" not in out.splitlines():
        fail("accessory: the peer said %r (exit %d)" % (out, rc), sim.out())
    sim.until("kr5100: accessory status 3", 30)
    stop_in_order("accessory", sim)
    c.check("accessory", sim.out(), ["kr5100: accessory status 3"])
    second_start(c, "--accessory")


def serial_ip_link():
    """--serial-ip-after gives port 0 to the key management serial link."""
    c = Case("serial_ip", 14)
    rc, out, _ = run(c, "build/kr5100 --virtual --serial-ip-after 1 --run-for 3")
    c.check("serial ip link", out, ["kr5100: port 0 owner 8"], rc, 0)


try:
    # The cases side by side: the client's time-outs take most of the time.
    with concurrent.futures.ThreadPoolExecutor() as pool:
        for f in [pool.submit(case) for case in (prog_service_mode, prog_normal_start, start_and_state, caret_from_the_console,
                                                 help_on_standard_output, test_console_session,
                                                 board_script_display, service_mode_dialog, device_api_address, serial_command_session,
                                                 bluetooth_power_on, bluetooth_manager, bluetooth_console, bluetooth_headset, otap_server_address,
                                                 serial_ip_link, accessory_connection, transparent_walk)]:
            f.result()
    unchecked_quotes()
finally:
    for proc in STARTED:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    shutil.rmtree(WORK, ignore_errors=True)
if FAILURES:
    sys.exit(1)
print("ok")
