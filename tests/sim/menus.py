#!/usr/bin/env python3
"""The factory menu from the home screen, on the virtual clock.

Once the engine is in normal operation a board script dismisses the
start-up popup (left soft key, board code 30), presses the next key (board
code 4; the factory codeplug binds the home screen's scroll item to the menu,
item 428) and reads the display: the menu's title "Menu" and its row
"Settings"; then next (one row, no wrap: it stays) and select (board code
31) open the Settings folder with its rows "Display mode" and "Keypad
tone"; back twice (board code 30) leaves the home screen as before.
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
6.5 display texts
6.8 key 4 down
6.9 key 4 up
7.2 display texts
7.5 key 4 down
7.6 key 4 up
7.8 key 31 down
7.9 key 31 up
8.2 display texts
8.5 key 30 down
8.6 key 30 up
8.8 key 30 down
8.9 key 30 up
9.3 display texts
"""

script = os.path.join(WORK, "keys.txt")
with open(script, "w") as f:
    f.write(SCRIPT)
r = subprocess.run([SIM, "--state", os.path.join(WORK, "state"), "--port-base", str(pick_base()), "--virtual",
                    "--run-for", "9.6", "--board-script", script], capture_output=True, text=True, timeout=300)
out = r.stdout + r.stderr
if r.returncode != 0:
    fail("exit %d" % r.returncode, out)
lines = out.splitlines()
if "kr5100: engine mode 6" not in lines:
    fail("no normal operation", out)
# The readings, each its text lines up to its "ok".
readings, current = [], None
for line in lines:
    if line.startswith("kr5100: board: text "):
        current = (current or []) + [line]
    elif line == "kr5100: board: ok" and current is not None:
        readings.append(current)
        current = None
if len(readings) != 4:
    fail("want four readings with texts, got %d" % len(readings), out)


def texts(reading):
    return [l[l.index('"') + 1:-1] for l in reading]


home, menu, settings, back = (texts(x) for x in readings)
if "Menu" not in menu or "Settings" not in menu:
    fail("the menu's title \"Menu\" and its row \"Settings\" not drawn", out)
if "Display mode" not in settings or "Keypad tone" not in settings:
    fail("the Settings folder's rows not drawn", out)
if "Menu" in back or "Settings" in back or "Display mode" in back:
    fail("a menu still drawn after back twice", out)
if set(back) != set(home):
    fail("the home screen's texts are not those before the menu", out)

shutil.rmtree(WORK, ignore_errors=True)
print("ok")
