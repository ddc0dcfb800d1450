#!/usr/bin/env python3
"""Lists the stand-ins left in the firmware and checks that they only fall.

A stand-in is a PLACEHOLDER("name") in a tracked .cpp or .h file. Its prefix
is the name up to and including its first '_'; the table below gives each
prefix the subsystem that will replace it. The check fails when

  - a name has a prefix the table does not know;
  - a prefix holds more stand-ins than its ceiling (0 unless CEILINGS gives
    one), not counting those of the allow-list;
  - a line of the allow-list names no stand-in any more.

The allow-list, scripts/standins_allow.txt, holds one stand-in a line:
"name replacing-folder reason", the folder being the later subsystem that
will replace it (such as packet_data/), wherever the stand-in lives. Blank
lines and lines starting with '#' are skipped.

  standins.py [--root DIR] [--names]

--root is the tree to check (default: the checkout holding this script);
its tracked files are read when it is a git checkout, else every file under
it. --names also lists each stand-in's name.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
from pathlib import Path

# Prefix -> subsystem (1..19). Every subsystem is built: each prefix is
# enforced.
SUBSYSTEMS = {
    1: ["sys_", "log_"],
    2: ["nv_", "db_", "fs_", "lbm_", "prog_"],
    3: ["io_", "fsl_"],
    4: ["dsp_", "iotxrx_", "ioapas_", "sig_", "rf_", "path_", "aud_"],
    5: ["cp_", "scan_"],
    6: ["p25_"],
    7: ["trk_", "cfg_"],
    8: ["call_", "msg_", "slot_", "alert_"],
    9: ["pers_"],
    10: ["mmi_"],
    11: ["ui_", "Qw_"],
    12: ["pd_", "net_", "ipnat_", "sndcp_"],
    13: ["loc_", "location_", "gps_", "nmea_"],
    14: ["kmm_", "kfd_"],
    15: ["api_"],
    16: ["otap_"],
    17: ["scp_"],
    18: ["cctm_"],
    19: ["bt_"],
}
PREFIXES = {p: s for s, ps in SUBSYSTEMS.items() for p in ps}

# The most stand-ins a prefix may still hold; a prefix not
# listed holds none. Each figure may only fall: lower it when stand-ins go,
# and drop the line when it reaches 0.
CEILINGS = {}

ALLOW_FILE = "scripts/standins_allow.txt"
PATTERN = re.compile(r'PLACEHOLDER\("([^"]*)"\)')
SKIP_DIRS = {".git", "build", "node_modules"}


def ceiling(prefix):
    return CEILINGS.get(prefix, 0)


def source_files(root):
    try:
        out = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--", "*.cpp", "*.h"], check=True,
                             capture_output=True).stdout.decode()
        names = [n for n in out.split("\0") if n]
        if names or (root / ".git").exists():
            return sorted(names)
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
        for f in files:
            if f.endswith((".cpp", ".h")):
                found.append(str((Path(d) / f).relative_to(root)))
    return sorted(found)


def find_standins(root):
    """[(name, file)] in file order."""
    found = []
    for rel in source_files(root):
        try:
            text = (root / rel).read_text(errors="replace")
        except OSError:
            continue
        found.extend((m.group(1), rel) for m in PATTERN.finditer(text))
    return found


def read_allow(root):
    """{name: (line number, folder)}, and the errors of malformed lines."""
    allow, errors = {}, []
    path = root / ALLOW_FILE
    if not path.exists():
        return allow, errors
    for n, line in enumerate(path.read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split(None, 2)
        if len(parts) < 3 or not parts[1].endswith("/"):
            errors.append(f"{ALLOW_FILE}:{n}: expected 'name replacing-folder/ reason': {line}")
            continue
        allow[parts[0]] = (n, parts[1])
    return allow, errors


def prefix_of(name):
    i = name.find("_")
    return name[:i + 1] if i > 0 else None


def check(root, names=False, out=sys.stdout):
    standins = find_standins(root)
    allow, errors = read_allow(root)
    by_prefix = collections.defaultdict(lambda: collections.Counter())
    named = collections.defaultdict(list)
    counted = collections.Counter()
    present = set()
    for name, rel in standins:
        present.add(name)
        prefix = prefix_of(name)
        if prefix not in PREFIXES:
            errors.append(f"{rel}: {name}: unknown prefix (add it to the table in scripts/standins.py)")
            continue
        by_prefix[prefix][rel] += 1
        named[(prefix, rel)].append(name)
        if name not in allow:
            counted[prefix] += 1
    for name, (n, _) in sorted(allow.items(), key=lambda kv: kv[1][0]):
        if name not in present:
            errors.append(f"{ALLOW_FILE}:{n}: {name} is no longer a stand-in: remove the line")
    notes = []
    for prefix in PREFIXES:
        limit = ceiling(prefix)
        if counted[prefix] > limit:
            errors.append(f"{prefix}: {counted[prefix]} stand-ins outside the allow-list, at most {limit}")
        elif counted[prefix] < limit:
            notes.append(f"{prefix}: {counted[prefix]} stand-ins, below its ceiling {limit}: lower it")

    order = sorted(by_prefix, key=lambda p: (PREFIXES[p], p))
    for prefix in order:
        subsystem = PREFIXES[prefix]
        total = sum(by_prefix[prefix].values())
        rule = f"ceiling {ceiling(prefix)}"
        print(f"{prefix} (subsystem {subsystem}) {total}, {rule}", file=out)
        for rel, count in sorted(by_prefix[prefix].items()):
            print(f"  {rel} {count}", file=out)
            if names:
                for name in named[(prefix, rel)]:
                    mark = f" (allowed: {allow[name][1]})" if name in allow else ""
                    print(f"    {name}{mark}", file=out)
    print(f"{len(standins)} stand-ins", file=out)
    for note in notes:
        print(f"note: {note}", file=out)
    for error in errors:
        print(f"error: {error}", file=out)
    return 1 if errors else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(Path(__file__).resolve().parent.parent))
    parser.add_argument("--names", action="store_true")
    args = parser.parse_args()
    return check(Path(args.root), args.names)


if __name__ == "__main__":
    sys.exit(main())
