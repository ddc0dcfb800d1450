#!/usr/bin/env python3
"""The examples of the README and of its pages under docs/ that quote output,
run as written.

Usage: readme_examples.py KR5100 KR5100_PROG README KR5100_ACCESSORY_PEER KR5100_PPP_PEER KR5100_EXIXML

Each case names the page its text comes from (README.md or docs/<page>.md)
and commands and output lines exactly as that page writes them (both are
looked up in the page, so a change there that the case does not follow fails
here, naming the page), runs the commands with build/kr5100 and the other
build/ programs replaced by the programs under test, and checks that the
quoted lines are printed, in that order, each as a whole line (other lines
may come between them). Every simulator runs on a port base and a state
directory of its own; the pages' ports (5100 + p) are moved to that base.
Besides the cases: every output line any page quotes must be checked by a
case, every relative link of the pages must resolve, and every build/<tool>
they name must be a program the build makes.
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

SIM, PROG, README, ACCESSORY_PEER, PPP_PEER, EXIXML = (os.path.abspath(a) for a in sys.argv[1:7])
ROOT = os.path.dirname(README)
PAGE_NAMES = ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(ROOT, "docs")) if f.endswith(".md"))
PAGES_RAW = {name: open(os.path.join(ROOT, name), encoding="utf-8").read() for name in PAGE_NAMES}
PAGES_TEXT = {name: " ".join(raw.split()) for name, raw in PAGES_RAW.items()}
WORK = tempfile.mkdtemp()
FAILURES = []
CHECKED = set()  # the page texts the cases use
STARTED = []  # programs in the background, ended at the latest when the test ends
# The runs whose '^' restarts the radio into the boot loader declare it to the
# stop guard through the environment: their command lines are the pages'.
BOOT_LOADER = dict(os.environ, KR5100_EXPECT_RESET="boot-loader")
# The programs a page may name as build/<tool>, and what stands in for each here.
TOOLS = {"build/kr5100": SIM, "build/kr5100-prog": PROG, "build/kr5100-accessory-peer": ACCESSORY_PEER,
         "build/kr5100-ppp-peer": PPP_PEER, "build/kr5100-exixml": EXIXML}


def fail(what, out=""):
    FAILURES.append(what)
    print("FAIL: " + what)
    if out:
        print(out)


def in_page(page, text):
    """text appears in the page (blanks and line breaks between words aside)."""
    text = " ".join(text.split())
    CHECKED.add(text)
    if text not in PAGES_TEXT[page]:
        fail("%s no longer writes: %s" % (page, text))
        return False
    return True


def quotes_of(raw):
    """(line number, quote) of the output lines a page quotes: those in `...`
    and the lines of code blocks, from a program's prefix on."""
    found = []
    for m in re.finditer(r"`(kr5100(?:-prog)?: [^`]*)`", raw):
        found.append((raw.count("\n", 0, m.start()) + 1, m.group(1)))
    in_block = False
    for n, line in enumerate(raw.splitlines(), 1):
        if line.startswith("```"):
            in_block = not in_block
        elif in_block and re.match(r"kr5100(-prog)?: ", line):
            found.append((n, line))
    return found


def unchecked_quotes():
    """Output lines a page quotes that no case checks. Patterns (with <...>
    or ...) and the bare prefix are not output lines."""
    for page, raw in PAGES_RAW.items():
        for n, q in quotes_of(raw):
            q = " ".join(q.split())
            if q not in CHECKED and q != "kr5100:" and not re.search(r"<[a-z]+>|\.\.\.", q):
                fail("%s:%d: quotes output that no case here checks: %s" % (page, n, q))


def anchors(raw):
    """The anchors of a page's headings, as Markdown viewers make them."""
    return {re.sub(r"[^a-z0-9 _-]", "", h.strip().lower()).replace(" ", "-")
            for h in re.findall(r"^#+ (.*)$", raw, re.M)}


def links_resolve():
    """Every relative link of the pages names a file there, and a heading of it."""
    for page, raw in PAGES_RAW.items():
        for m in re.finditer(r"\]\(([^)\s]+)\)", raw):
            target = m.group(1)
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(os.path.join(ROOT, page)), path)) if path \
                else os.path.join(ROOT, page)
            line = raw.count("\n", 0, m.start()) + 1
            if not os.path.exists(where):
                fail("%s:%d: the link %s names no file" % (page, line, target))
            elif anchor and (not where.endswith(".md") or
                             anchor not in anchors(open(where, encoding="utf-8").read())):
                fail("%s:%d: the link %s names no heading there" % (page, line, target))


def tools_are_built():
    """Every build/<tool> a page names is a program CMakeLists.txt makes."""
    cmake = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    programs = set(re.findall(r"^\s*add_executable\(([A-Za-z0-9_.-]+)", cmake, re.M))
    for page, raw in PAGES_RAW.items():
        for m in re.finditer(r"(?<![\w/-])build/([A-Za-z0-9_-]+)(?![\w/.-])", raw):
            if m.group(1) not in programs:
                line = raw.count("\n", 0, m.start()) + 1
                fail("%s:%d: build/%s is no program the build makes" % (page, line, m.group(1)))


def in_order(lines, want):
    """The first of want not found after the ones before it, None when all are."""
    it = iter(lines)
    for w in want:
        if not any(line == w for line in it):
            return w
    return None


class Case:
    """A page's example: commands as the page writes them, moved to our programs and ports."""

    def __init__(self, name, n, page):
        self.name = name
        self.page = page
        self.base = pick_base(n)
        self.dir = os.path.join(WORK, name)
        os.mkdir(self.dir)

    def ports(self, text):
        return re.sub(r"\b51(\d\d)\b", lambda m: str(self.base + int(m.group(1))), text)

    def quoted(self, text, page=None):
        """text is written in page (the case's own by default)."""
        return in_page(page or self.page, text)

    def argv(self, command, page=None):
        """The page's command as an argument list for our programs."""
        self.quoted(command, page)
        words = shlex.split(self.ports(command.rstrip(" &")))
        if words[0] == "build/kr5100":
            # A command that names its own state directory keeps it (inside
            # the case's folder); the others share the case's.
            state = [] if "--state" in words else ["--state", os.path.join(self.dir, "state")]
            return [SIM] + words[1:] + ["--port-base", str(self.base)] + state
        if words[0] in TOOLS:
            return [TOOLS[words[0]]] + words[1:]
        return words

    def lines(self, quoted):
        """The quoted output lines, with our ports: each a text of the case's
        page, or (page, text) for a line another page quotes."""
        want = []
        for q in quoted:
            page, text = q if isinstance(q, tuple) else (self.page, q)
            if in_page(page, text):
                want.append(self.ports(text))
        return want

    def check(self, what, out, want, rc=None, want_rc=None):
        missing = in_order(out.splitlines(), self.lines(want))
        if missing is not None:
            fail("%s: %s: '%s' not printed where %s says" % (self.name, what, missing, self.page), out)
        if want_rc is not None and rc != want_rc:
            fail("%s: %s: exit %s, %s says %d" % (self.name, what, rc, self.page, want_rc), out)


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


def run(case, command, timeout=120, page=None):
    argv = case.argv(command, page)
    r = subprocess.run(argv, cwd=case.dir, capture_output=True, text=True, timeout=timeout)
    return r.returncode, r.stdout, r.stderr


def start_and_state():
    """The first start on the virtual clock: factory codeplug, port map, the PERS
    task's decision, CP state, and no location report; the start-up seam; the
    power-down."""
    c = Case("start", 0, "docs/start-and-state.md")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 5")
    board, ports, location = "docs/board-control.md", "docs/serial-ports.md", "docs/location.md"
    c.check("first start", out, ["kr5100: factory codeplug written",
                                 (board, "kr5100: board control tcp 127.0.0.1:5120"),
                                 (ports, "kr5100: port 0 tcp 127.0.0.1:5100 owner 22"),
                                 (ports, "kr5100: port 1 tcp 127.0.0.1:5101 owner 24"),
                                 (ports, "kr5100: port 2 tcp 127.0.0.1:5102 owner 24"),
                                 (ports, "kr5100: port 10 tcp 127.0.0.1:5110 owner 22"),
                                 (board, "kr5100: ui start kind 0 detail 0"),
                                 "kr5100: port 2 owner 5",
                                 "kr5100: PERS mode 2 reason 7",
                                 (board, "kr5100: engine mode 2"),
                                 (board, "kr5100: engine mode 4"),
                                 "kr5100: channel 0 running",
                                 "kr5100: channel context: channel 0 network 0 type 1 mode 0",
                                 "kr5100: CP state 3"], rc, 0)
    # The factory codeplug's receiver is in use, and no report trigger is set up.
    c.check("the receiver in use", out, [(location, "kr5100: port 2 owner 5")])
    in_page(location, "The factory codeplug uses the radio's own GPS receiver (receiver source 2, on port 2) and "
                      "sets up no report trigger, so a plain boot prints no `location report` line.")
    if any(line.startswith("kr5100: location report") for line in out.splitlines()):
        fail("start: %s: a plain boot printed a location report" % location, out)
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 5 --cp-start 1837")
    c.check("running state", out, ["kr5100: PERS mode 1 (start-up skipped)",
                                   "kr5100: channel 0 running",
                                   "kr5100: channel context: channel 0 network 0 type 1 mode 0",
                                   "kr5100: CP state 2"], rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --power-down-after 2")
    c.check("power-down", out, ["kr5100: power off"], rc, 0)
    if out.splitlines()[-1:] != ["kr5100: power off"]:
        fail("start: the power-down did not end with its power off line", out)


def location_reporting():
    """Reporting switched on in a fresh state directory, the GPS model's fix,
    the site's location server hearing the registration and the reports; the
    option on an existing state directory."""
    c = Case("location", 40, "docs/location.md")
    command = "build/kr5100 --virtual --p25-site --location-reporting 30 --gps-fix 45.5083,-73.5533 --run-for 120"
    rc, out, _ = run(c, command)
    c.check("reporting on the site", out, [
        "kr5100: port 2 gps-fix model owner 24",
        "kr5100: data link 1 source 0 address 10.1.2.3",
        "kr5100: site heard location Location-Protocol-Request request-id - lat - long - at 25.931 s",
        "kr5100: location report triggers 10",
        "kr5100: site heard location Unsolicited-Location-Report request-id 2f lat 45.5083 long -73.5533 at 56.333 s",
        "kr5100: site heard location Unsolicited-Location-Report request-id 2f lat 45.5083 long -73.5533 at 86.333 s",
    ], rc, 0)
    # The same command again on the state directory the first run made.
    argv = c.argv(command)
    argv[argv.index("--run-for") + 1] = "1"
    again = subprocess.run(argv, cwd=c.dir, capture_output=True, text=True, timeout=120)
    c.check("the option on an existing state directory", again.stdout,
            ["kr5100: --location-reporting applies to a fresh state directory"], again.returncode, 0)


def emergencies():
    """The emergency intent on the factory channel, the P25 entry and the
    trunked site, acknowledged and with the site silent."""
    c = Case("emergency", 20, "docs/calls.md")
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
    site = "build/kr5100 --virtual --state site-state --p25-site --emergency-after 30 --run-for 60"
    rc, out, _ = run(c, site)
    c.check("emergency on the trunked site", out, ["kr5100: emergency started kind 0",
                                                   "kr5100: emergency status 0 word 4",
                                                   "kr5100: emergency status 2 word 4",
                                                   "kr5100: site heard opcode 27 octets 0000000001000001 at 30.003 s"],
            rc, 0)
    c.quoted("With a board script holding the line `20 site answer 27 silence`")
    c.quoted("the radio sends it five times, about 1.5 s apart")
    with open(os.path.join(c.dir, "silent.txt"), "w") as f:
        f.write("20 site answer 27 silence\n")
    argv = c.argv(site)
    argv[argv.index("--state") + 1] += "-silent"
    done = subprocess.run(argv + ["--board-script", "silent.txt"], cwd=c.dir, capture_output=True, text=True,
                          timeout=180)
    c.check("emergency on a silent site", done.stdout, ["kr5100: emergency started kind 0",
                                                        "kr5100: emergency status 2 word 2"], done.returncode, 0)
    times = [float(m.group(1)) for m in
             re.finditer(r"^kr5100: site heard opcode 27 octets \w+ at ([0-9.]+) s$", done.stdout, re.M)]
    gaps = [b - a for a, b in zip(times, times[1:])]
    if len(times) != 5 or not all(1.2 <= g <= 1.8 for g in gaps):
        fail("emergency: the silent site heard the alarm at %s, not five times 1.5 s apart" % times, done.stdout)


def board_script_display():
    """A board script reads the display on the virtual clock."""
    c = Case("board_script", 6, "docs/board-control.md")
    c.quoted("With `show.txt` holding the line `2 display`:")
    with open(os.path.join(c.dir, "show.txt"), "w") as f:
        f.write("2 display\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 3 --board-script show.txt")
    c.check("board script", out, ["kr5100: board: ok"], rc, 0)
    rows = [line for line in out.splitlines() if line.startswith("kr5100: board: |")]
    if len(rows) != 64 or not any(line.startswith("kr5100: board: display 128x64 ") for line in out.splitlines()):
        fail("board script: the display's header and 64 rows not printed", out)


def service_mode_dialog():
    """A service mode's dialog read through a board script."""
    c = Case("service_dialog", 9, "docs/board-control.md")
    c.quoted("With `texts.txt` holding the line `5 display texts`:")
    with open(os.path.join(c.dir, "texts.txt"), "w") as f:
        f.write("5 display texts\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 6 --restart-letter '%' --board-script texts.txt")
    c.check("service mode dialog", out, ["kr5100: engine mode 7", 'kr5100: board: text 9 33 2 "Test mode"'], rc, 0)


def bluetooth_power_on():
    """`bt on` from a board script: the controller comes on and the stack starts."""
    c = Case("bluetooth", 10, "docs/board-control.md")
    c.quoted("With `bt.txt` holding the line `3 bt on`:")
    with open(os.path.join(c.dir, "bt.txt"), "w") as f:
        f.write("3 bt on\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 8 --board-script bt.txt")
    c.check("bt on", out, ["kr5100: bluetooth controller BCM4329", "kr5100: bluetooth power result 0"], rc, 0)
    c.quoted("with `--bt-chip none` the result is")
    argv = c.argv("build/kr5100 --virtual --run-for 8 --board-script bt.txt")
    argv[argv.index("--state") + 1] += "-none"
    done = subprocess.run(argv + ["--bt-chip", "none"], cwd=c.dir, capture_output=True, text=True, timeout=120)
    c.check("bt on without a module", done.stdout, ["kr5100: bluetooth power result 7"], done.returncode, 0)


def bluetooth_manager():
    """`bt <command>` lines: the manager starts, cycles over nothing and refuses a bad position."""
    c = Case("bluetooth_manager", 12, "docs/board-control.md")
    c.quoted("With `manager.txt` holding the lines `3 bt 1`, `3.5 bt 4` and `8 bt 19 5`:")
    with open(os.path.join(c.dir, "manager.txt"), "w") as f:
        f.write("3 bt 1\n3.5 bt 4\n8 bt 19 5\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 10 --board-script manager.txt")
    c.check("bt manager", out, ["kr5100: bt status 1 reason 1 link 1 value 0 name ''",
                                "kr5100: bt status 11 reason 11 link 0 value 0 name ''",
                                "kr5100: bt notice 19 value 19"], rc, 0)


def bluetooth_headset():
    """A headset the manager connects; its push-to-talk texts key and release the transmitter."""
    c = Case("bt-headset", 13, "docs/bluetooth.md")
    lines = ["1 bt remote add 001BDC0F6001 name Headset profiles hsp,spp", "2 bt 1", "3 bt search", "12 bt select 0",
             '25 bt remote send 001BDC0F6001 "+VGS"', '28 bt remote send 001BDC0F6001 "-VGS"']
    c.quoted("With `headset.txt` holding the lines")
    for line in lines:
        c.quoted(line)
    with open(os.path.join(c.dir, "headset.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 32 --board-script headset.txt")
    c.check("bt headset", out, ["kr5100: bt remote 001BDC0F6001 linked", "kr5100: bt remote 001BDC0F6001 audio open"],
            rc, 0)
    c.quoted("`kr5100: transmitting channel 0 on 451.0000 MHz at <t> s` right after 25 s")
    c.quoted("`kr5100: transmit end at <t> s, <n> voice frames` right after 28 s")
    on = re.search(r"^kr5100: transmitting channel 0 on 451\.0000 MHz at 25\.\d+ s$", out, re.M)
    end = re.search(r"^kr5100: transmit end at 28\.\d+ s, \d+ voice frames$", out, re.M)
    if on is None or end is None:
        fail("bt headset: the push-to-talk did not key and release as the README says", out)


def bluetooth_console():
    """A remote from a board script, paired and written to from the Bluetooth console (553)."""
    c = Case("bt-console", 16, "docs/bluetooth.md")
    c.quoted("`1 bt remote add 001BDC0F6001 name Headset profiles hsp,spp pin 1234`:")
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
        c.quoted(text)
        if command is not None:
            c.quoted("`%s`" % command)
            if command.startswith("553 connect"):
                c.quoted("A moment later (the paired list follows the report)")
                time.sleep(1.0)
            nc.stdin.write(command.encode() + b"\n")
            nc.stdin.flush()
        if not until(text):
            break
    c.quoted("`553 spptx 0 hello`")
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
    c = Case("caret", 1, "docs/serial-ports.md")
    sim = Running(c.argv("build/kr5100 --virtual --wait-console --trace --run-for 10 &"), c.dir, env=BOOT_LOADER)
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
        c.quoted("The restarted radio holds its clock again until the client's next byte (press Enter once more)")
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
    c = Case("service", 2, "docs/programming.md")
    sim = started(c, "build/kr5100 --restart-letter '*' &", "service")
    if sim is None:
        return
    c.check("service mode", sim.out(), [("docs/start-and-state.md", "kr5100: PERS mode 4 reason 12"),
                                        ("docs/board-control.md", "kr5100: engine mode 8")])
    rc, out, err = run(c, "build/kr5100-prog --port 127.0.0.1:5100 info")
    if rc != 0 or '"KR5100 P25 phase 2 portable"' not in out:
        fail("service: info: exit %d" % rc, out + err)
    first = '0  "TKR5100UA1SB1_1"'
    in_page("README.md", "`build/kr5100 --restart-letter '*' &`, `build/kr5100-prog --port 127.0.0.1:5100 info`: "
                         "the information items, first `%s`" % first)
    if [line.strip() for line in out.splitlines()[:1]] != [first]:
        fail("service: info's first item is not the README table's", out)
    step = "(umask 077; echo 00112233445566778899AABBCCDDEEFF >key.hex)"
    c.quoted(step)
    subprocess.run(["bash", "-c", step], cwd=c.dir, check=True)
    if os.stat(os.path.join(c.dir, "key.hex")).st_mode & 0o077:
        fail("service: the key file made as the README says is readable by others")
    rc, out, err = run(c, "build/kr5100-prog --port 127.0.0.1:5100 --key-file key.hex export instance1.img")
    if rc != 0 or not os.path.getsize(os.path.join(c.dir, "instance1.img")):
        fail("service: export: exit %d" % rc, out + err)
    stop_in_order("service", sim)


def prog_normal_start():
    """A radio started normally gives the programming protocol no port."""
    c = Case("normal", 3, "docs/programming.md")
    sim = started(c, "build/kr5100", "normal")
    if sim is None:
        return
    rc, _, err = run(c, "build/kr5100-prog --port 127.0.0.1:5100 info")
    c.check("client", err, ["kr5100-prog: time-out: no prompt from the radio: no prompt within 5000 ms"], rc, 1)
    stop_in_order("normal", sim)


def device_api_address():
    """The device API's address line, at port base + 30."""
    c = Case("api", 7, "docs/device-api.md")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 3")
    c.check("device API", out, ["kr5100: device API coap://127.0.0.1:5130/"], rc, 0)


def otap_server_address():
    """The OTAP server's line, then the same start on the kept state directory."""
    c = Case("otap", 11, "docs/otap.md")
    command = "build/kr5100 --virtual --run-for 3 --otap-server 5140"
    rc, out, _ = run(c, command)
    c.check("otap server", out, ["kr5100: otap server 127.0.0.1:5140"], rc, 0)
    in_page("README.md", "`%s`: `kr5100: otap server 127.0.0.1:5140`" % command)
    rc, out, _ = run(c, command)
    c.check("otap server again", out,
            ["kr5100: --otap-server applies to a fresh state directory", "kr5100: otap server 127.0.0.1:5140"], rc, 0)


def help_on_standard_output():
    """Both programs' --help, as the pages point to them: usage on standard output."""
    for program, page, where in ((SIM, "README.md", "`build/kr5100 --help` lists the simulator's options"),
                                 (SIM, "docs/start-and-state.md", "`build/kr5100 --help` lists the simulator's options"),
                                 (PROG, "docs/programming.md", "(`--help` lists its commands)")):
        in_page(page, where)
        r = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60)
        if r.returncode != 0 or not r.stdout.startswith("usage: ") or r.stderr:
            fail("%s --help: exit %d, want 0 and the usage on standard output only" % (program, r.returncode),
                 r.stdout + r.stderr)


def test_console_session():
    """Restart letter '%': the test console on port 0, and a session with nc -C."""
    if shutil.which("nc") is None:
        fail("console: nc is missing (scripts/setup-deps.sh installs it)")
        return
    c = Case("console", 4, "docs/test-console.md")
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
    in_page("README.md", "`build/kr5100 --restart-letter '%' --wait-console &`, `nc -C 127.0.0.1 5100`, type `820`: "
                         "`Command Not Implemented; Parameters: <none>`")
    c.quoted("`820 5` the same text with `5` and a blank in place of `<none>`")
    for line, want, text in (
            ("820", b"Command Not Implemented; Parameters: <none>\r-",
             "`820` answers `Command Not Implemented; Parameters: <none>`"),
            ("820 5", b"Command Not Implemented; Parameters: 5 \r-", "`820 5` the same text"),
            ("abc", b"{C01}\r-", "A line that is no command answers `{C01}` (`abc`)"),
            ("33 1 2 3", b"{C02}\r-", "parameters the command does not take `{C02}` (`33 1 2 3`)")):
        c.quoted(text)
        send(line)
        got = answer()
        if got != want:
            fail("console: %r answered %r" % (line, got))
    c.quoted("the next CR answers `{C03}` (press Enter once more)")
    nc.stdin.write(b"x" * 361)  # typed, Enter not yet pressed
    nc.stdin.flush()
    time.sleep(0.3)
    send("")
    got = answer()
    if got != b"{C03}\r-":
        fail("console: a line of 361 characters answered %r" % got)
    c.quoted("`596` lists the client data commands and regions, each line ended by CR")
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
    c = Case("scp", 8, "docs/serial-command.md")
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

    c.quoted("reports its start mode: `p031F086` and the idle marker `.`")
    in_page("README.md", "`build/kr5100 --serial-command --wait-console &`, `nc -C 127.0.0.1 5100`: `p031F086`")
    if b"p031F086\r." not in read_until(b"p031F086\r."):
        fail("scp: no start mode report", sim.out())
    # The reports of the start of normal operation come next; the commands
    # follow once they are out.
    time.sleep(3)
    for line, want, text in (
            ("e01XE2", b".", "`e01XE2` is accepted without action and answers `.`"),
            ("e01X00", b".e03002A6\r.", "`e01X00` has a wrong checksum and answers `.e03002A6`"),
            ("x0028", b".e03001A7\r.", "`x0028` is no command and answers `.e03001A7` and `.`")):
        c.quoted(text)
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
    c = Case("transparent", 15, "docs/serial-command.md")
    sim = Running(c.argv("build/kr5100 --serial-command --wait-console --run-for 30 &"), c.dir)
    if not sim.until("kr5100: waiting for a client"):
        fail("transparent: no wait for a client", sim.out())
        sim.proc.kill()
        return
    client = ("sh -c 'sleep 4; printf \"t01+00\\r\"; sleep 1.2; printf hello; sleep 3; printf +++; sleep 2.5; "
              "printf \"q002F\\r\"; sleep 1' | nc -q 1 127.0.0.1 5100")
    c.quoted(client)
    r = subprocess.run(["sh", "-c", c.ports(client)], cwd=c.dir, capture_output=True, timeout=120)
    c.quoted("The client reads `.`, then `\\r.` at the escape's end and the version answer "
              "`.m0854103.069A` of `q002F`.")
    want = b".\r..m0854103.069A\r."
    if not r.stdout.endswith(want) or not r.stdout.startswith(b"\rp031F086\r."):
        fail("transparent: the client read %r" % r.stdout)
    sim.finish(60)
    c.check("transparent", sim.out(), ["kr5100: inband sent 3 bytes 2B2B2B"])
    if not any(l.startswith("kr5100: transmitting channel 0 on 451.0000 MHz at ") for l in sim.out().splitlines()):
        fail("transparent: no keying", sim.out())


def table_boot_lines():
    """The rows of the README's table answered by a boot's own lines."""
    c = Case("table_boot", 21, "README.md")
    for command, want in (("build/kr5100 --virtual --run-for 5", ["kr5100: port 2 owner 5"]),
                          ("build/kr5100 --virtual --run-for 5", ["kr5100: port 10 tcp 127.0.0.1:5110 owner 22"]),
                          ("build/kr5100 --virtual --run-for 3 --restart-letter '$'",
                           ["kr5100: port 0 tcp 127.0.0.1:5100 owner 2"]),
                          ("build/kr5100 --virtual --state site-state --p25-site --run-for 30",
                           ["kr5100: affiliated group 1"])):
        c.quoted("`%s`: `%s`" % (command, want[0]))
        rc, out, _ = run(c, command)
        c.check(command, out, want, rc, 0)
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 3 --display-png glass.png")
    c.check("display png", out, ["kr5100: display png glass.png"], rc, 0)
    with open(os.path.join(c.dir, "glass.png"), "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            fail("table: --display-png wrote no PNG")
    c.quoted("`build/kr5100-exixml encode --hex tests/tools/exixml_sample.xml`: the datagram in hex")
    r = subprocess.run(c.argv("build/kr5100-exixml encode --hex tests/tools/exixml_sample.xml"), cwd=ROOT,
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or not re.fullmatch(r"[0-9a-fA-F\s]+", r.stdout or "x"):
        fail("table: exixml encode: exit %d" % r.returncode, r.stdout + r.stderr)


def table_host_clock():
    """The journey of the README's table on one radio on the host clock: the
    board control line takes a key, the device API answers radio/v0."""
    c = Case("table_host", 22, "README.md")
    sim = started(c, "build/kr5100 &", "table")
    if sim is None:
        return
    c.quoted("`build/kr5100 &`, `nc 127.0.0.1 5120`, type `key 11 down`: `ok`")
    nc = subprocess.Popen(c.argv("nc 127.0.0.1 5120"), cwd=c.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    STARTED.append(nc)
    nc.stdin.write(b"key 11 down\n")
    nc.stdin.flush()
    ready, _, _ = select.select([nc.stdout], [], [], 30)
    answer = nc.stdout.readline() if ready else b""
    if answer != b"ok\n":
        fail("table: the board control line answered %r to key 11 down" % answer, sim.out())
    nc.stdin.write(b"key 11 up\n")
    nc.stdin.close()
    nc.kill()
    nc.wait()
    # The page's protoc line names the proto folder from the source tree's top.
    os.symlink(os.path.join(ROOT, "device_api"), os.path.join(c.dir, "device_api"))
    coap = "coap-client-notls -B 10 -o r.bin coap://127.0.0.1:5130/radio/v0"
    decode = "protoc --decode=pb.RadioStatus -I device_api/proto device_api/proto/device_api.proto < r.bin"
    c.quoted("`build/kr5100 &`, `%s`, then `%s`: `statusFlag: false`" % (coap, decode))
    if shutil.which("coap-client-notls") is None or shutil.which("protoc") is None:
        fail("table: coap-client-notls or protoc is missing (scripts/setup-deps.sh tests installs them)")
    else:
        subprocess.run(c.argv(coap), cwd=c.dir, capture_output=True, timeout=60)
        r = subprocess.run(["sh", "-c", decode], cwd=c.dir, capture_output=True, text=True, timeout=60)
        if "statusFlag: false" not in r.stdout.splitlines():
            fail("table: radio/v0 decoded as %r" % (r.stdout + r.stderr), sim.out())
    stop_in_order("table", sim)


def table_data_port():
    """The README table's serial data port row: the PPP peer on port 1."""
    c = Case("table_data_port", 23, "README.md")
    sim = started(c, "build/kr5100 --data-port &", "data port")
    if sim is None:
        return
    peer = "build/kr5100-ppp-peer --port 127.0.0.1:5101 --modem --ping 192.168.7.1"
    c.quoted("`build/kr5100 --data-port &`, `%s`: `peer: CONNECT 4800`" % peer)
    r = subprocess.run(c.argv(peer), cwd=c.dir, capture_output=True, text=True, timeout=120)
    if r.returncode != 0 or r.stdout.splitlines()[:1] != ["peer: CONNECT 4800"]:
        fail("table: the PPP peer said %r (exit %d)" % (r.stdout + r.stderr, r.returncode), sim.out())
    stop_in_order("data port", sim)


def second_start(c, option):
    """A start with the option on the case's state directory, which holds a codeplug now."""
    r = subprocess.run([SIM, option, "--virtual", "--run-for", "1", "--port-base", str(c.base),
                        "--state", os.path.join(c.dir, "state")], cwd=c.dir, capture_output=True, text=True,
                       timeout=120)
    c.check("second start", r.stdout, ["kr5100: %s applies to a fresh state directory" % option], r.returncode, 0)


def accessory_connection():
    """--accessory on a fresh state directory, the accessory peer linking,
    and a second start on the same directory."""
    c = Case("accessory", 19, "docs/serial-ports.md")
    sim = started(c, "build/kr5100 --accessory &", "accessory")
    if sim is None:
        return
    rc, out, _ = run(c, "build/kr5100-accessory-peer --port 127.0.0.1:5100 --connect")
    for text in ("`peer: link up`", "`peer: linked`"):
        c.quoted(text)
    in_page("README.md", "`build/kr5100 --accessory &`, `build/kr5100-accessory-peer --port 127.0.0.1:5100 --connect`: "
                         "`peer: link up`")
    if out.splitlines()[:1] != ["peer: link up"]:
        fail("accessory: the peer's first line is not the README table's: %r" % out)
    if rc != 0 or out.splitlines()[-1:] != ["peer: linked"] or "peer: link up" not in out.splitlines():
        fail("accessory: the peer said %r (exit %d)" % (out, rc), sim.out())
    sim.until("kr5100: accessory status 3", 30)
    stop_in_order("accessory", sim)
    c.check("accessory", sim.out(), ["kr5100: accessory status 3"])
    second_start(c, "--accessory")


def codeplug_field_missing():
    """--codeplug-field naming a record its instance lacks stops the start."""
    c = Case("codeplug_field", 24, "docs/start-and-state.md")
    rc, out, _ = run(c, "build/kr5100 --virtual --run-for 1 --codeplug-field 2:0x20E01.9=1")
    c.check("missing field", out, ["kr5100: factory codeplug: no field 20E01 record 9 in instance 2 to set"], rc, 1)


def serial_ip_link():
    """--serial-ip-after gives port 0 to the key management serial link."""
    c = Case("serial_ip", 14, "docs/key-management.md")
    command = "build/kr5100 --virtual --serial-ip-after 1 --run-for 3"
    rc, out, _ = run(c, command)
    c.check("serial ip link", out, ["kr5100: port 0 owner 8"], rc, 0)
    in_page("README.md", "`%s`: `kr5100: port 0 owner 8`" % command)


try:
    # The cases side by side: the client's time-outs take most of the time.
    with concurrent.futures.ThreadPoolExecutor() as pool:
        for f in [pool.submit(case) for case in (prog_service_mode, prog_normal_start, start_and_state, emergencies, caret_from_the_console, location_reporting,
                                                 help_on_standard_output, test_console_session,
                                                 board_script_display, service_mode_dialog, device_api_address, serial_command_session,
                                                 bluetooth_power_on, bluetooth_manager, bluetooth_headset, otap_server_address,
                                                 serial_ip_link, accessory_connection, transparent_walk,
                                                 table_boot_lines, table_host_clock, table_data_port, codeplug_field_missing)]:
            f.result()
    # The Bluetooth console runs on the host clock, as the page shows it: the
    # radio waits for a typed PIN 30 s of radio time, which the virtual
    # clock passes in a few milliseconds of the host's. It runs alone, after
    # the others: beside a dozen simulators on the virtual clock the host
    # clock ran past the controller's start-up commands' limit (a fatal stop).
    bluetooth_console()
    unchecked_quotes()
    links_resolve()
    tools_are_built()
finally:
    for proc in STARTED:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    shutil.rmtree(WORK, ignore_errors=True)
if FAILURES:
    sys.exit(1)
print("ok")
