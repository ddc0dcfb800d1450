#!/usr/bin/env python3
"""The stop guard (sim_guard.py) on small scenarios of its own: each case runs
a scenario through the guard and checks the guard's exit status and the
first line it prints. A scenario sees the simulator as $1, a free port base
as $2 and a work folder as $3."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from port_base import pick_base

SIM = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
GUARD = os.path.join(HERE, "sim_guard.py")

RUN = '"$1" --virtual --port-base "$2" --state "$3/state" '
# A scenario standing in for a simulator that a sanitizer stopped: it writes
# the report where the guard pointed the sanitizers' logs.
SANITIZER = r'''python3 - <<'PY'
import os, re
path = re.search(r"log_path=([^:]*)", os.environ["UBSAN_OPTIONS"]).group(1)
with open("%s.%d" % (path, os.getpid()), "w") as f:
    f.write("sim/main.cpp:1:2: runtime error: signed integer overflow\n")
PY'''

CASES = [
    # name, scenario, exit status, first line (a regex; None: no guard line)
    ("a clean run passes", RUN + "--run-for 2", 0, None),
    ("an undeclared fatal stop fails, named with its boot",
     RUN + "--run-for 4 --fatal-after 1", 1,
     r"FAIL \(stop guard\): fatal in boot 1 at 1\.\d{3} s \(not declared: --expect-reset\): "
     r"kr5100: fatal: info1 0x051FA7A1 "),
    ("a declared fatal stop passes, its crash path and restart with it",
     RUN + "--run-for 4 --fatal-after 1 --expect-reset fatal", 0, None),
    ("declaring the boot loader does not excuse a crash",
     RUN + "--run-for 4 --fatal-after 1 --expect-reset boot-loader", 1,
     r"FAIL \(stop guard\): fatal in boot 1 "),
    ("the environment declares for runs whose command line is given",
     "KR5100_EXPECT_RESET=watchdog,fatal " + RUN + "--run-for 4 --fatal-after 1", 0, None),
    ("an undeclared '^' restart into the boot loader fails",
     RUN + "--run-for 4 --restart-letter '^'", 1,
     r"FAIL \(stop guard\): boot-loader in boot 1 at \d+\.\d{3} s \(not declared: --expect-reset\): "
     r"kr5100: reset: boot loader$"),
    ("a declared '^' restart passes",
     RUN + "--run-for 4 --restart-letter '^' --expect-reset boot-loader", 0, None),
    ("a simulator killed by a signal it was not sent fails",
     # Killed once its image has started (the event file says so: its
     # output to a file is not flushed line by line), long before its end.
     RUN + '--run-for 100000 > "$3/out" & pid=$!\n'
     'for _ in $(seq 300); do grep -q ": pid $pid$" "$KR5100_EVENTS" 2>/dev/null && break; sleep 0.1; done\n'
     'sleep 0.5; kill -KILL "$pid"; wait "$pid" || true', 1,
     r"FAIL \(stop guard\): the image of boot 1 \(pid \d+, started at 0\.000 s\) never ended"),
    ("a sanitizer report fails", SANITIZER, 1, r"FAIL \(stop guard\): sanitizer report .*runtime error: "),
    ("the script's own failure stays a failure", "echo 'FAIL: the script says so'; exit 1", 1,
     r"FAIL: the script says so$"),
]


def main():
    base = pick_base()
    out = tempfile.mkdtemp(prefix="kr5100-guard-")
    failed = []
    try:
        for name, scenario, want_rc, want_first in CASES:
            work = tempfile.mkdtemp(dir=out)
            r = subprocess.run([sys.executable, GUARD, "--name", "case", "--out", out, "bash", "-c", scenario,
                                "bash", SIM, str(base), work], capture_output=True, text=True, timeout=300)
            first = r.stdout.splitlines()[0] if r.stdout else ""
            ok = r.returncode == want_rc
            if want_first is None:
                ok = ok and "stop guard" not in r.stdout
            else:
                ok = ok and re.match(want_first, first) is not None
            if not ok:
                failed.append("%s: exit %d (want %d), first line %r (want %r)\n%s" %
                              (name, r.returncode, want_rc, first, want_first, r.stdout))
            shutil.rmtree(work, ignore_errors=True)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    for f in failed:
        print("FAIL: " + f)
    if failed:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
