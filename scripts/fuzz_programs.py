#!/usr/bin/env python3
"""Checks that every fuzz target of fuzz/fuzz_targets.h has its standalone
libFuzzer program in CMakeLists.txt (KR_FUZZ_PROGRAMS, built with KR_FUZZ=ON
by scripts/fuzz.sh), and that the list names no target the table lacks.

  fuzz_programs.py [source-root]
"""
import os
import re
import sys


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    with open(os.path.join(root, "fuzz", "fuzz_targets.h")) as f:
        table = dict(re.findall(r'^\s*\{"([a-z0-9_]+)",\s*(kr_Fuzz\w+)', f.read(), re.M))
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        listed = dict(re.findall(r"\b([a-z0-9_]+):(kr_Fuzz\w+)", f.read()))
    bad = []
    for name, entry in sorted(table.items()):
        if listed.get(name) != entry:
            bad.append("fuzz target %s (%s) has no KR_FUZZ_PROGRAMS entry %s:%s" % (name, entry, name, entry))
    for name, entry in sorted(listed.items()):
        if table.get(name) != entry:
            bad.append("KR_FUZZ_PROGRAMS names %s:%s, which fuzz/fuzz_targets.h does not list" % (name, entry))
    for line in bad:
        print("fuzz_programs: " + line)
    if not table:
        print("fuzz_programs: no targets read from fuzz/fuzz_targets.h")
        return 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
