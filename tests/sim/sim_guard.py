#!/usr/bin/env python3
"""The stop guard every simulator scenario runs under.

    sim_guard.py --name <test> --out <folder> <script> <arguments...>

Runs the script with the simulator's fault event file (KR5100_EVENTS,
sim/fault_events.h) and the sanitizers' reports pointed into
<folder>/<test>/guard, then fails the test, whatever the script said, when

- an image of the simulator wrote a fault event its run did not declare
  (--expect-reset, KR5100_EXPECT_RESET): a fatal stop, a reset, the crash
  path, a restart loop's stop;
- an image wrote its start line and no end line: it died by a signal or
  crashed;
- a sanitizer reported (runtime error, AddressSanitizer, LeakSanitizer).

The first line of a failure names the event, its boot and radio time; the
script's own output follows. The script is a child of this program and its
own process tree is its own (the scenarios follow the simulator's processes
by their command lines). <folder>/<test> is where the display comparisons
(glass.py) put what they write, and is emptied at the start; the guard's
own files stay there only when the test failed.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

SANITIZER = re.compile(r"runtime error:|ERROR: AddressSanitizer|LeakSanitizer|ERROR: ThreadSanitizer")
EVENT = re.compile(r"^(start|end|expected|unexpected) (\S+) boot (\d+) at ([0-9.]+) s: (.*)$")


def set_log_path(env, name, path):
    """Points a sanitizer's reports at path, keeping its other options (an
    outer guard's log_path gives way)."""
    kept = [o for o in env.get(name, "").split(":") if o and not o.startswith("log_path=")]
    env[name] = ":".join(kept + ["log_path=" + path])


def verdict(events_path, sanitizer_glob):
    """The guard's failure lines, empty when the run is clean."""
    failures = []
    open_images = {}  # pid -> the start line without its end yet
    try:
        with open(events_path, errors="replace") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []
    for line in lines:
        m = EVENT.match(line)
        if m is None:
            failures.append("a line the guard cannot read in the event file: %s" % line)
            continue
        status, kind, boot, at, text = m.groups()
        if status == "unexpected":
            failures.append("%s in boot %s at %s s (not declared: --expect-reset): %s" % (kind, boot, at, text))
        elif status in ("start", "end"):
            pid = text.split()[1]
            if status == "start":
                open_images[pid] = (boot, at)
            else:
                open_images.pop(pid, None)
    for pid, (boot, at) in open_images.items():
        failures.append("the image of boot %s (pid %s, started at %s s) never ended: killed by a signal it was "
                        "not sent, or crashed" % (boot, pid, at))
    for path in sorted(glob.glob(sanitizer_glob)):
        with open(path, errors="replace") as f:
            report = f.read()
        if SANITIZER.search(report):
            first = next(l for l in report.splitlines() if SANITIZER.search(l))
            failures.append("sanitizer report %s: %s" % (path, first.strip()))
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--name", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    if not args.command:
        ap.error("no script to run")
    folder = os.path.join(args.out, args.name)
    shutil.rmtree(folder, ignore_errors=True)
    guard = os.path.join(folder, "guard")
    os.makedirs(guard)
    events = os.path.join(guard, "events")
    output = os.path.join(guard, "output")
    env = dict(os.environ)
    env["KR5100_EVENTS"] = events
    env["KR_SIM_FAILURES_DIR"] = folder
    env.pop("KR5100_EXPECT_RESET", None)  # a run declares for itself
    # The scenarios call `python3` many times (a glass check per screen):
    # this interpreter's own folder first, so a version manager's shim (a
    # script of its own, seconds a call under load) is not run each time.
    env["PATH"] = os.path.dirname(sys.executable) + os.pathsep + env.get("PATH", "")
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        set_log_path(env, name, os.path.join(guard, "sanitizer"))
    with open(output, "wb") as out:
        rc = subprocess.call(args.command, stdout=out, stderr=subprocess.STDOUT, env=env)
    failures = verdict(events, os.path.join(guard, "sanitizer*"))
    with open(output, "rb") as f:
        text = f.read().decode(errors="replace")
    if failures:
        for line in failures:
            print("FAIL (stop guard): " + line)
        print("(events: %s)" % events)
    sys.stdout.write(text)
    sys.stdout.flush()
    if failures:
        return 1
    shutil.rmtree(guard, ignore_errors=True)
    try:
        os.rmdir(folder)  # kept while a display comparison wrote into it
    except OSError:
        pass
    return rc


if __name__ == "__main__":
    sys.exit(main())
