#!/usr/bin/env python3
"""Number entry from the home screen, on the virtual clock.

Once the engine is in normal operation a board script dismisses the
start-up popup (left soft key, board code 30), presses keypad keys 2 and 3
(board codes 12 and 13): the home screen's number entry opens with the
text "12" and its labels; the left soft key twice deletes both digits and
closes it, leaving the home screen. Keyed again, "12" with the right soft
key (board code 31) is the call request: the dial request goes to the PERS
task, the entry takes it as accepted and returns to the home screen.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from port_base import pick_base

SIM = sys.argv[1]
WORK = tempfile.mkdtemp()


def fail(what, out=""):
    print("FAIL: " + what)
    print(out)
    shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(1)


SCRIPT = """6 key 30 down
6.1 key 30 up
6.5 key 12 down
6.6 key 12 up
6.8 key 13 down
6.9 key 13 up
7.2 display texts
7.5 key 30 down
7.6 key 30 up
7.8 key 30 down
7.9 key 30 up
8.3 display texts
8.5 key 12 down
8.6 key 12 up
8.8 key 13 down
8.9 key 13 up
9.2 display texts
9.5 key 31 down
9.6 key 31 up
10.0 display texts
"""

script = os.path.join(WORK, "keys.txt")
with open(script, "w") as f:
    f.write(SCRIPT)
r = subprocess.run([SIM, "--state", os.path.join(WORK, "state"), "--port-base", str(pick_base()), "--virtual",
                    "--run-for", "10.3", "--board-script", script], capture_output=True, text=True, timeout=300)
out = r.stdout + r.stderr
if r.returncode != 0:
    fail("exit %d" % r.returncode, out)
lines = out.splitlines()
if "kr5100: engine mode 6" not in lines:
    fail("no normal operation", out)
# The two readings, each its text lines up to its "ok".
readings, current = [], None
for line in lines:
    if line.startswith("kr5100: board: text "):
        current = (current or []) + [line]
    elif line == "kr5100: board: ok" and current is not None:
        readings.append(current)
        current = None
if len(readings) != 4:
    fail("want four readings with texts, got %d" % len(readings), out)
entry, home, again, called = readings


def texts(reading):
    return [l[l.index('"') + 1:-1] for l in reading]


if "12" not in texts(entry) or "Call" not in texts(entry):
    fail("the entry's text \"12\" and its right label not drawn", out)
if "12" in texts(home) or "Call" in texts(home):
    fail("the entry still drawn after two left soft keys", out)
# The entry covers the home screen below the top bars: of the home screen's
# texts, those of the status bar stay, the channel line is hidden.
def top_bar(reading):
    return {l[l.index('"') + 1:-1] for l in reading if int(l.split()[4]) < 10}


if top_bar(home) != top_bar(entry) or "CHANNEL 1" in texts(entry):
    fail("the entry does not cover the home screen below the top bars", out)
if "12" not in texts(again):
    fail("the entry did not open again with \"12\"", out)
if "12" in texts(called) or "Call" in texts(called):
    fail("the entry still drawn after its call request", out)

shutil.rmtree(WORK, ignore_errors=True)
print("ok")
