#!/usr/bin/env python3
"""Sorts each test program's files into unity sets, and checks the sets.

A test program's files are batched in name order within their set, so two
files may share a set only when neither can see the other's names change
what it means:
- no loud clash: the files of a set compile as one translation unit
  (-fsyntax-only, the program's own flags); a file an error is reported in
  (or whose include brought the error in) is taken out;
- no silent one: neither file uses a name the other declares at namespace
  scope (scripts/unity_names.py), since a file's code may otherwise bind to
  the other file's file-local entity without a word.
Files are first put in sets greedily by the second rule, then each set is
compiled and the files taken out are sorted again; a file left on its own
is tried in each set once more, and compiles alone if it fits none. Each set
is clash-free in any order-preserving batch, so a file added later shifts
batch boundaries but cannot make two checked files clash.

  unity_check.py <build-dir> [program ...]   prints tests/unity_sets.cmake
  unity_check.py --lint [source-root]        checks tests/unity_sets.cmake

The first form needs a configured build directory (compile_commands.json).
The second reads only the sources (a test runs it): it fails, naming the
files and names, when two files of one set could bind to each other's names
(a new file, which joins its program's first set, included), and when the
list names a file that no longer exists.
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

sys.path.insert(0, str(Path(__file__).resolve().parent))
import unity_names  # noqa: E402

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


def split(args, sources):
    """The largest clash-free set the greedy pass finds, and the rest."""
    rest, out = list(sources), []
    while rest:
        bad = clashing(args, rest)
        if not bad:
            break
        out += sorted(bad)
        rest = [s for s in rest if s not in bad]
    return rest, out


def lexical_sets(files, names, known, apart):
    """Greedy sets of files no two of which could bind to each other's names
    (nor clashed when compiled together before: the pairs in apart)."""
    sets = []
    for f in files:
        for members in sets:
            if not any(frozenset((f, g)) in apart or unity_names.conflict(names[f], names[g], known)
                       for g in members):
                members.append(f)
                break
        else:
            sets.append([f])
    return sets


def sort_into_sets(args, sources, names, known):
    """Sets of files (largest first) and the files that compile alone. A
    file taken out of a set for a loud clash is kept apart from every file
    of that set from then on, so the sorting ends."""
    sets, alone, pending, apart = [], [], list(sources), set()
    while pending:
        candidates, pending = lexical_sets(pending, names, known, apart), []
        for members in candidates:
            if len(members) == 1:
                alone += members
                continue
            chosen, out = split(args, members)
            apart.update(frozenset((f, g)) for f in out for g in members if f != g)
            if len(chosen) > 1:
                sets.append(chosen)
            else:
                pending += chosen
            pending += out
        print(f"unity_check: {len(sets)} sets, {len(alone)} alone, {len(pending)} to sort", file=sys.stderr)
    sets.sort(key=len, reverse=True)
    return sets, join_sets(args, sets, alone, names, known)


def join_sets(args, sets, alone, names, known):
    """Tries each file left alone in each set, largest first, by compiling it
    with the set: the sorting kept a file apart from every file of the set it
    clashed in, though it clashed with one of them. Returns the files that
    still compile alone."""
    rest = []
    for f in sorted(alone):
        for members in sets:
            if any(unity_names.conflict(names[f], names[g], known) for g in members):
                continue
            if not clashing(args, sorted(members + [f])):
                members.append(f)
                break
        else:
            rest.append(f)
    return rest


def read_sets(text):
    """The lists of tests/unity_sets.cmake: name -> paths."""
    return {m.group(1): m.group(2).split()
            for m in re.finditer(r"set\((KR_UNITY_\w+)\s([^)]*)\)", text)}


def lint(root):
    lists = read_sets((root / "tests" / "unity_sets.cmake").read_text())
    listed = {path: name for name, paths in lists.items() if name != "KR_UNITY_SETS"
              for path in paths}
    known = unity_names.Headers(root)
    failures = [f"{path}: listed in {name} but missing" for path, name in listed.items()
                if not (root / "tests" / path).exists()]
    for folder in sorted(p for p in (root / "tests").iterdir() if p.is_dir()):
        groups = {}
        for f in sorted(folder.glob("*.cpp")):
            rel = os.path.relpath(f, root / "tests")
            name = listed.get(rel, "KR_UNITY_SET1")
            if name != "KR_UNITY_ALONE":
                groups.setdefault(name, []).append(f)
        for name, members in groups.items():
            fn = {f: unity_names.FileNames(str(f)) for f in members}
            for i, a in enumerate(members):
                for b in members[i + 1:]:
                    clash = unity_names.conflict(fn[a], fn[b], known)
                    if clash:
                        failures.append(f"{os.path.relpath(a, root)} and {os.path.relpath(b, root)} "
                                        f"({name}) share names: {', '.join(sorted(clash))}")
    for line in failures:
        print(line)
    if failures:
        print("unity_check: run scripts/unity_check.py <build-dir> > tests/unity_sets.cmake "
              "(or rename the file-local names)")
    return 1 if failures else 0


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = Path(__file__).resolve().parent.parent
    if sys.argv[1] == "--lint":
        sys.exit(lint(Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else root))
    build = Path(sys.argv[1]).resolve()
    flags, files = program_flags(build, root)
    programs = sys.argv[2:] or sorted(flags)
    known = unity_names.Headers(root)
    names = {f: unity_names.FileNames(f) for p in programs for f in files[p]}
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = list(pool.map(lambda p: sort_into_sets(flags[p], files[p], names, known), programs))

    def rel(paths):
        return [os.path.relpath(p, root / "tests") for p in paths]

    by_set, alone = {}, []
    for sets, lone in results:
        for n, members in enumerate(sets[1:], start=2):
            by_set.setdefault(n, []).extend(rel(members))
        alone += rel(lone)
    print("# Made by scripts/unity_check.py: the test files of unity sets 2 and up,")
    print("# and those that compile alone. Every other test file is in set 1.")
    for n in sorted(by_set):
        print(f"set(KR_UNITY_SET{n}")
        for path in sorted(by_set[n]):
            print(f"  {path}")
        print(")")
    print("set(KR_UNITY_ALONE")
    for path in sorted(alone):
        print(f"  {path}")
    print(")")
    print(f"set(KR_UNITY_SETS {max(by_set, default=1)})")


if __name__ == "__main__":
    main()
