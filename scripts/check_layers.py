#!/usr/bin/env python3
"""Fails when a firmware folder includes a later layer.

The foundation runs platform -> core -> storage -> drivers -> radio_hw -> prog;
the subsystems after it may include each other and every foundation folder.
system/ (the task table and the start-up list) may include everything, and no
firmware folder includes it. Host programs and tests (sim/, tools/, tests/,
bench/, fuzz/) are not checked.

Usage: check_layers.py [root]   (default: the repository this script is in)
Prints one line per offending include, file:line, and exits 1 if there is any.
"""
import os
import re
import sys

FOUNDATION = ["platform", "core", "storage", "drivers", "radio_hw", "prog"]
SUBSYSTEMS = ["cp", "p25", "trunking", "calls", "pers", "mmi", "ui", "packet_data", "location",
              "keymgmt", "device_api", "otap", "serial_cmd", "test_console", "Bluetooth"]
ROOT_FOLDER = "system"

RANK = {name: i for i, name in enumerate(FOUNDATION)}
RANK.update({name: len(FOUNDATION) for name in SUBSYSTEMS})
RANK[ROOT_FOLDER] = len(FOUNDATION) + 1

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def check(root):
    faults = []
    for top in sorted(RANK):
        if top == ROOT_FOLDER:
            continue
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".c", ".cc", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1).split("/")[0]
                        if target not in RANK or target == top:
                            continue
                        if RANK[target] > RANK[top] or (RANK[target] == RANK[top] and top in FOUNDATION):
                            rel = os.path.relpath(path, root)
                            faults.append(f"{rel}:{number}: {top}/ includes {m.group(1)} from a later layer")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
