#!/usr/bin/env python3
"""Finds the test files that must compile alone in the unity build.

A test program's files are batched in name order, so a file may batch only if
it repeats no file-local name of another file of its program (and includes
no header that clashes with another file's). This compiles each program's
files as one translation unit (-fsyntax-only, the program's own flags),
takes out every file an error is reported in (or whose include brought the
error in), and tries again until the rest compile together. Those files are
clash-free in any order-preserving batch.

  unity_check.py <build-dir> [program ...]

Prints the files to list in KR_UNITY_ALONE (paths under tests/), one per line.
Needs a configured build directory (compile_commands.json).
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ERROR = re.compile(r"^(/[^:]+):\d+:\d+: error: ")
INCLUDED = re.compile(r"^(?:In file included from|\s+from) (/[^:]+):\d+[:,]")


def program_flags(build, source_root):
    """Each test program's compiler command (without output and input) and
    its test files, in the order the unity batches take them."""
    commands = json.loads((build / "compile_commands.json").read_text())
    flags, files = {}, {}
    for entry in commands:
        m = re.search(r"CMakeFiles/(test_\w+)\.dir/", entry["command"])
        if not m:
            continue
        args = shlex.split(entry["command"])
        keep, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a in ("-o", "-c", "-include"):
                # Output, input and the precompiled header (which the
                # files include themselves as well).
                skip = True
            elif a != "-Winvalid-pch":
                keep.append(a)
        flags.setdefault(m.group(1), keep)
    for program in flags:
        folder = source_root / "tests" / program[len("test_"):]
        files[program] = sorted(str(p) for p in folder.glob("*.cpp"))
    return flags, files


def clashing(compiler_args, sources):
    """The sources an error of the whole unit is reported in or came in by."""
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as unit:
        unit.write("".join(f'#include "{s}"\n' for s in sources))
    try:
        run = subprocess.run(compiler_args + ["-fsyntax-only", "-fmax-errors=0", unit.name],
                             capture_output=True, text=True)
    finally:
        os.unlink(unit.name)
    if run.returncode == 0:
        return set()
    wanted, chain, found = set(sources), [], set()
    for line in run.stderr.splitlines():
        # GCC prints the include chain when the file of its messages changes;
        # it holds for the messages that follow.
        m = INCLUDED.match(line)
        if m:
            chain = [m.group(1)] if line.startswith("In file") else chain + [m.group(1)]
            continue
        m = ERROR.match(line)
        if m:
            # The file itself, or the innermost test file of the include chain.
            path = next((p for p in [m.group(1)] + chain if p in wanted), None)
            if path:
                found.add(path)
    if not found:
        sys.exit("unity_check: the unit fails without naming a test file:\n" + run.stderr[-4000:])
    return found


def check(program, args, sources):
    alone, rest = [], list(sources)
    while rest:
        bad = clashing(args, rest)
        if not bad:
            break
        alone += sorted(bad)
        rest = [s for s in rest if s not in bad]
    return alone


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = Path(sys.argv[1]).resolve()
    root = Path(__file__).resolve().parent.parent
    flags, files = program_flags(build, root)
    programs = sys.argv[2:] or sorted(flags)
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = pool.map(lambda p: check(p, flags[p], files[p]), programs)
    for alone in results:
        for path in alone:
            print(os.path.relpath(path, root / "tests"))


if __name__ == "__main__":
    main()
