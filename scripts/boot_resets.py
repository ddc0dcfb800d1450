#!/usr/bin/env python3
"""Checks that the boot fixture's reset list covers the modules a boot starts.

Tests and fuzz targets boot the firmware several times in one process
(tests/core/boot_fixture.h); a real radio re-executes instead. A module whose
start leaves state in its file (a software timer or a heap block, both of
the earlier machine's heap) must therefore be reset before every boot, by
the one reset list, kBootResets in tests/core/boot_resets.h.

A firmware module (x.cpp beside x.h) needs a reset when

  - x.h declares a start function: a name prefix_...Init or prefix_...Start
    (or a folder's upcalls.h declares one that x.cpp defines: a lower layer
    that starts it declares it there);
  - firmware outside x.cpp calls it (the boot starts the module); and
  - x.cpp keeps what the boot makes: it creates a software timer
    (sys_TimerCreate...) or allocates a heap block (sys_Malloc, sys_Calloc).

It has one when a function defined in x.cpp whose name holds Reset or
PowerUp is named in the list, or is called by one that is
(through any number of resets in the firmware). The check fails when

  - a module that needs a reset has none in the list and is not allowed;
  - a line of the allow-list names a module that has one now, or none that
    needs one (the list only shrinks);
  - the list names a function the firmware does not define.

The allow-list, scripts/boot_resets_allow.txt, holds one module path a line
(x.cpp), with its reason; blank lines and lines starting with '#' are skipped.

  boot_resets.py [--root DIR]
"""
import argparse
import re
import sys
from pathlib import Path

FIRMWARE = ["core", "storage", "drivers", "radio_hw", "prog", "cp", "calls", "p25", "trunking", "pers", "mmi",
            "ui", "keymgmt", "otap", "serial_cmd", "test_console", "location", "packet_data", "device_api",
            "Bluetooth", "system"]
LIST = "tests/core/boot_resets.h"
ALLOW = "scripts/boot_resets_allow.txt"

START = re.compile(r"\b([a-z0-9]+_[A-Za-z0-9]*(?:Init|Start))\s*\(")
KEEPS = re.compile(r"\bsys_(?:TimerCreate\w*|Malloc|Calloc)\s*\(")
RESET_NAME = re.compile(r"(?:Reset|PowerUp)")
DEFINITION = re.compile(r"^[A-Za-z][\w:<>\*&, ]*?\b([a-z0-9]+_[A-Za-z0-9]+)\s*\([^;{}]*\)\s*(?:const\s*)?\{", re.M)
CALL = re.compile(r"\b([a-z0-9]+_[A-Za-z0-9]+)\b")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def strip(text):
    return COMMENT.sub("", text)


def bodies(text):
    """Function name -> body text, for the functions defined at column 0."""
    out = {}
    for m in DEFINITION.finditer(text):
        start = m.end()
        depth = 1
        i = start
        while i < len(text) and depth > 0:
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
            i += 1
        out.setdefault(m.group(1), "")
        out[m.group(1)] += text[start:i]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=str(Path(__file__).resolve().parent.parent))
    args = ap.parse_args()
    root = Path(args.root)

    sources = {}
    for folder in FIRMWARE:
        for p in sorted((root / folder).rglob("*.cpp")) if (root / folder).is_dir() else []:
            sources[p.relative_to(root).as_posix()] = strip(p.read_text(errors="replace"))

    defined = {}  # function -> (file, body), inline ones of the headers too
    for path, text in sources.items():
        for name, body in bodies(text).items():
            defined.setdefault(name, (path, body))
    for folder in FIRMWARE:
        for p in sorted((root / folder).rglob("*.h")) if (root / folder).is_dir() else []:
            for name, body in bodies(strip(p.read_text(errors="replace"))).items():
                defined.setdefault(name, (p.relative_to(root).as_posix(), body))

    list_text = strip((root / LIST).read_text())
    listed = set(re.findall(r"\{\s*\"[^\"]*\"\s*,\s*&?([a-z0-9]+_[A-Za-z0-9]+)\s*\}", list_text))
    failures = []
    for name in sorted(listed):
        if name not in defined:
            failures.append("%s names %s, which the firmware does not define" % (LIST, name))

    # Every reset the list reaches, through the resets it calls.
    covered = set()
    todo = [n for n in listed if n in defined]
    while todo:
        name = todo.pop()
        if name in covered:
            continue
        covered.add(name)
        for callee in CALL.findall(defined[name][1]):
            if callee in defined and RESET_NAME.search(callee) and callee not in covered:
                todo.append(callee)

    # Where each name is used: a start function is called when a file other
    # than its own names it.
    users = {}
    for path, text in sources.items():
        for name in set(CALL.findall(text)):
            users.setdefault(name, set()).add(path)

    # Start functions a lower layer calls up into: declared in its upcalls.h.
    upcall_starts = set()
    for folder in FIRMWARE:
        upcalls = root / folder / "upcalls.h"
        if upcalls.exists():
            upcall_starts |= set(START.findall(strip(upcalls.read_text(errors="replace"))))

    needs = []
    checked = 0
    for path, text in sorted(sources.items()):
        header = root / (path[:-4] + ".h")
        if not header.exists() or not KEEPS.search(text):
            continue
        starts = set(START.findall(strip(header.read_text(errors="replace"))))
        starts |= upcall_starts & set(bodies(text))
        started = any(users.get(s, set()) - {path} for s in starts)
        if not started:
            continue
        checked += 1
        own_resets = {n for n in bodies(text) if RESET_NAME.search(n)}
        if own_resets & covered:
            continue
        needs.append(path)

    allowed = {}
    allow_path = root / ALLOW
    if allow_path.exists():
        for line in allow_path.read_text().splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            allowed[line.split()[0]] = line
    for path in needs:
        if path not in allowed:
            failures.append("%s starts at boot and keeps a timer or heap block, but no reset of it is in %s"
                            % (path, LIST))
    for path in sorted(allowed):
        if path not in needs:
            failures.append("%s: %s needs no allow-list line any more (drop it)" % (ALLOW, path))

    for f in failures:
        print("boot_resets: " + f)
    print("boot_resets: %d modules start at boot and keep a timer or heap block: %d reset at every boot, "
          "%d allowed without" % (checked, checked - len(needs), len(allowed)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
