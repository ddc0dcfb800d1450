#!/usr/bin/env python3
"""Location reporting to the site's location server, on the virtual clock.

- --p25-site --location-reporting 30 --gps-fix 45.5083,-73.5533 --run-for 240
  on a fresh state directory: the data link comes up with 10.1.2.3, the
  site hears the registration request (REG, no request-id), then periodic
  reports: at least 5 'location report triggers 10' and as many
  Unsolicited-Location-Reports with request-id 2f (periodic) at the fix,
  30 s +- 1 s apart.
- The same with --p25-site-location-request 120: the radio answers the
  site's Triggered-Location-Request (Triggered-Location-Answer request-id
  01) and then sends every Triggered-Location-Report with request-id 01 on
  its 10 s period (+- 1 s).
- Without --gps-fix: the registration, but no report and no report line.
- Without --location-reporting: no site location line at all.
- --location-reporting outside 5..3600 exits 2.
- An hour with reporting every 60 s: the data link never goes down; an idle
  hour without reporting: the link goes down every 5 minutes (the Standby
  timer) and comes back with 10.1.2.3 each time.
- Reporting every 400 s: the Standby timer ends the context between
  reports; the registration holds (one REG, no DEREG) and every report
  reaches the site.
No run may show a reset or a fatal stop (the stop guard checks it too).
"""
import re
import shutil
import subprocess
import sys
import tempfile

from port_base import pick_base

SIM = sys.argv[1]
LAT, LON = 45.5083, -73.5533
UP = "kr5100: data link 1 source 0 address 10.1.2.3"
HEARD = re.compile(r"^kr5100: site heard location (\S+) request-id (\S+) lat (\S+) long (\S+) at ([0-9.]+) s$")
REPORT = "kr5100: location report triggers 10"
BYTES = "kr5100: site heard location bytes "

# The first Unsolicited-Location-Report as EXI 1.0 codes it with the
# protocol's schema (strict; the grammar notes of
# tests/location/exi_bridge_test.cpp), derived by hand event by event:
#   <Unsolicited-Location-Report><request-id>2F</request-id>
#   <suaddr suaddr-type="APCO">ABCDE123000001</suaddr><info-data>
#   <info-time>2000-01-01T00:00:53</info-time><shape><point-2d>
#   <lat>45.5083</lat><long>-73.5533</long></point-2d></shape>
#   <speed-hor>0.0</speed-hor><heading-hor>0.0</heading-hor></info-data>
#   </Unsolicited-Location-Report>
# (the time is the clock chip's, which a fresh radio starts at 2000-01-01).
GOLDEN_BITS = (
    # The radio's header: distinguishing bits 10, options present, version
    # 0 0000; the options document: strict.
    "10 1 0 0000  0 01 10 0 00000011 00000000 0 "
    # SE(Unsolicited-Location-Report) 9 of 11 (4 bits); SE(request-id): 6
    # codes (3 bits) 0; CH 0 of CH + AT(xsi:type) (1 bit); binary length 1, 2F.
    "1001 000 0 00000001 00101111 "
    # SE(suaddr): 5 codes (3 bits) 2; AT(suaddr-type) APCO 0 of 7 (3 bits);
    # binary length 7, AB CD E1 23 00 00 01 (WACN ABCDE, system 123, unit 1).
    "010 000 00000111 10101011 11001101 11100001 00100011 00000000 00000000 00000001 "
    # SE(info-data): info-data | operation-error (1 bit) 0.
    "0 "
    # SE(info-time) (4 bits) 0; Date-Time: Integer 0 (year 2000), month 1 *
    # 32 + day 1 in 9 bits, (0 * 64 + 0) * 64 + 53 in 17 bits, no fraction,
    # no zone.
    "0000 0 00000000 000100001 00000000000110101 0 0 "
    # SE(shape) (4 bits) 0; point-2d 0 of 7 (3 bits); lat: Decimal positive,
    # 45, fraction 5083 reversed 3805 (UInt 11011101 00011101); long:
    # negative, 73, fraction 5533 reversed 3355 (UInt 10011011 00011010);
    # EE of long, point-2d and shape: 0 bits.
    "0000 000 0 00101101 11011101 00011101 1 01001001 10011011 00011010 "
    # SE(speed-hor) (4 bits) 0; CH of the union (1 bit) 0; string miss:
    # length 3 + 2, '0' '.' '0'.
    "0000 0 00000101 00110000 00101110 00110000 "
    # SE(heading-hor): after speed-hor 9 codes (4 bits) 3; CH (1 bit) 0; the
    # string "0.0" again: a global value hit (UInt 1), its index of one
    # entry in 0 bits.
    "0011 0 00000001 "
    # EE of info-data: after heading-hor 5 SE and EE (3 bits) 5; EE of the
    # report and ED: 0 bits; padded to the byte.
    "101")


def golden_hex():
    bits = "".join(c for c in GOLDEN_BITS if c in "01")
    bits += "0" * (-len(bits) % 8)
    return "".join("%02X" % int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def fail(what, lines=()):
    print("FAIL: " + what)
    for line in lines:
        print("  " + line)
    sys.exit(1)


def run(*extra, rc=0):
    state = tempfile.mkdtemp(prefix="kr5100-location-")
    try:
        r = subprocess.run([SIM, "--virtual", "--state", state, "--port-base", str(pick_base())] + list(extra),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
    finally:
        shutil.rmtree(state, ignore_errors=True)
    lines = r.stdout.decode(errors="replace").splitlines()
    if r.returncode != rc:
        fail("%s: exit %d, want %d" % (" ".join(extra), r.returncode, rc), lines)
    for l in lines:
        if l.startswith("kr5100: ") and ("reset:" in l or "fatal" in l):
            fail("%s: a reset or fatal line: %s" % (" ".join(extra), l), lines)
    return lines


def heard(lines):
    out = []
    for i, l in enumerate(lines):
        m = HEARD.match(l)
        if m:
            out.append((i, m.group(1), m.group(2), m.group(3), m.group(4), float(m.group(5))))
    return out


def check_position(h, lines):
    if abs(float(h[3]) - LAT) > 0.0001 or abs(float(h[4]) - LON) > 0.0001:
        fail("position %s %s is not the fix" % (h[3], h[4]), lines)


def check_spacing(times, seconds, what, lines):
    for a, b in zip(times, times[1:]):
        if abs(b - a - seconds) > 1.0:
            fail("%s %.3f s then %.3f s: not %d s apart" % (what, a, b, seconds), lines)


def periodic():
    lines = run("--p25-site", "--location-reporting", "30", "--gps-fix", "%s,%s" % (LAT, LON), "--run-for", "240")
    up = next((i for i, l in enumerate(lines) if l == UP), None)
    if up is None:
        fail("no '%s'" % UP, lines)
    h = heard(lines)
    reg = [x for x in h if x[1] == "Location-Protocol-Request"]
    if not reg or reg[0][0] < up or reg[0][2] != "-":
        fail("no REG heard after the data link came up", lines)
    reports = [x for x in h if x[1] == "Unsolicited-Location-Report"]
    triggers = [i for i, l in enumerate(lines) if l == REPORT]
    if len(reports) < 5 or len(triggers) < len(reports):
        fail("%d reports heard and %d report lines, want at least 5 of each" % (len(reports), len(triggers)), lines)
    if reports[0][0] < reg[0][0]:
        fail("a report before the registration", lines)
    for x in reports:
        if x[2] != "2f":
            fail("request-id %s, want 2f (periodic)" % x[2], lines)
        check_position(x, lines)
    # The first report is the periodic trigger that came due before the
    # registration, sent as the registration completes; the period restarts
    # there, so it is no more than one period before the second.
    times = [x[5] for x in reports]
    if times[1] - times[0] > 31:
        fail("the first two reports %.3f s and %.3f s: more than 31 s apart" % (times[0], times[1]), lines)
    check_spacing(times[1:], 30, "reports", lines)
    first = lines[reports[0][0] + 1]
    if first != BYTES + golden_hex():
        fail("the first report's bytes: '%s', want '%s'" % (first, BYTES + golden_hex()), lines)


RUN_TRIGGERED = 300


def triggered():
    lines = run("--p25-site", "--location-reporting", "30", "--gps-fix", "%s,%s" % (LAT, LON),
                "--p25-site-location-request", "120", "--run-for", str(RUN_TRIGGERED))
    h = heard(lines)
    answer = next((x for x in h if x[1] == "Triggered-Location-Answer"), None)
    if answer is None or answer[2] != "01" or answer[5] < 120:
        fail("no Triggered-Location-Answer request-id 01 after 120 s", lines)
    reports = [x for x in h if x[1] == "Triggered-Location-Report" and x[0] > answer[0]]
    if len(reports) < 5:
        fail("%d Triggered-Location-Reports after the answer, want at least 5" % len(reports), lines)
    for x in reports:
        if x[2] != "01":
            fail("request-id %s, want 01" % x[2], lines)
        check_position(x, lines)
    # Every trigger reaches the site, 10 s apart (+- 1 s), also those that
    # come due while the radio, back from the data channel, re-registers on
    # its control channel: the data bearer's request waits for the activity
    # the re-registration holds instead of failing the send.
    times = [x[5] for x in reports]
    check_spacing(times, 10, "triggered reports", lines)
    want = int((RUN_TRIGGERED - answer[5]) // 10) - 1
    if len(reports) < want:
        fail("%d Triggered-Location-Reports between %.3f s and %d s, want at least %d"
             % (len(reports), answer[5], RUN_TRIGGERED, want), lines)


def without_fix():
    lines = run("--p25-site", "--location-reporting", "30", "--run-for", "150")
    h = heard(lines)
    if not any(x[1] == "Location-Protocol-Request" for x in h):
        fail("without a fix: no REG heard", lines)
    if any(x[1] != "Location-Protocol-Request" for x in h) or REPORT in lines:
        fail("without a fix: a report went out", lines)


def without_reporting():
    lines = run("--p25-site", "--gps-fix", "%s,%s" % (LAT, LON), "--run-for", "90")
    if not any(l == UP for l in lines):
        fail("without reporting: no data link", lines)
    if heard(lines) or any("location report" in l for l in lines):
        fail("without reporting: a location line", lines)


def idle_hour():
    # Reporting every 60 s keeps the context: the Standby timer (5 minutes)
    # never runs out. An idle radio loses it every 5 minutes and gets its
    # address back at each re-activation.
    lines = run("--p25-site", "--location-reporting", "60", "--gps-fix", "%s,%s" % (LAT, LON), "--run-for", "3600")
    links = [l for l in lines if l.startswith("kr5100: data link ") and " source 0 " in l]
    if not links or links[0] != UP or any(l != UP for l in links):
        fail("reporting: the link went down or changed address", links)
    lines = run("--p25-site", "--run-for", "3600")
    links = [l for l in lines if l.startswith("kr5100: data link ") and " source 0 " in l]
    ups = [l for l in links if l.startswith("kr5100: data link 1 ")]
    if len(ups) < 2 or any(l != UP for l in ups):
        fail("idle: want several re-activations, each with 10.1.2.3", links)


def standby_while_registered():
    # Reporting every 400 s: the Standby timer (5 minutes) ends the context
    # between reports while the radio is registered with the server. The
    # bearer comes back with the same address and the registration holds:
    # no second REG, no DEREG, and every report reaches the site.
    lines = run("--p25-site", "--location-reporting", "400", "--gps-fix", "%s,%s" % (LAT, LON), "--run-for", "1300")
    downs = [l for l in lines if l == "kr5100: data link 0 source 0 address 0.0.0.0"]
    if len(downs) < 3:
        fail("want the context ended by the Standby timer between reports", lines)
    h = heard(lines)
    if [x[1] for x in h].count("Location-Protocol-Request") != 1:
        fail("the registration was made again after a re-activation", lines)
    times = [x[5] for x in h if x[1] == "Unsolicited-Location-Report"]
    if len(times) != 3:
        fail("%d reports heard in 1300 s, want 3" % len(times), lines)
    check_spacing(times, 400, "reports", lines)


def bad_values():
    for v in ("4", "3601", "x"):
        run("--location-reporting", v, "--run-for", "1", rc=2)
    run("--gps-fix", "91,0", "--run-for", "1", rc=2)
    run("--p25-site-location-request", "10", "--run-for", "1", rc=2)


bad_values()
periodic()
triggered()
without_fix()
without_reporting()
idle_hour()
standby_while_registered()
print("PASS")
