#!/usr/bin/env python3
"""Runs a GoogleTest program's cases in a few processes while ctest still
sees one test per case.

Starting a sanitizer test program costs more than most of its cases (the
sanitizers map their shadow memory and register every global), so
consecutive cases of a program run together in one process, a "group".
ctest gets one entry per group, which runs the cases and writes each case's
verdict and output to a file, and one entry per case (the case's own name,
as GoogleTest prints it) which reads that file back: `ctest -R <case>` pulls
in its group through a ctest fixture, a failure names the case, and labels
stay per case.

  gtest_groups.py list <program> <name> <results> <slow-list> <out.cmake> <cmake>
      lists the program's cases and writes the ctest entries for them; fails
      on a parameterised case named by its index or its parameter's bytes
      (which change from build to build): the name should say what it tests
  gtest_groups.py run <program> <group-dir> <case>...
      runs the cases, one process after another until each has a verdict
  gtest_groups.py slow <results> <seconds>
      prints the cases whose last run took longer than the given time
"""
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

# Cases per group: enough to spread the start-up cost (about 0.6 CPU s for
# a sanitizer test program's start and leak check at exit, more than most
# groups' cases take together), few enough that a group's cases spread over
# the cores. Slow cases go in smaller groups.
GROUP_CASES = 64
SLOW_GROUP_CASES = 2

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
END = re.compile(r"^\[(       OK |  FAILED  |  SKIPPED )\] (\S+)(?: \((\d+) ms\))?")


def list_cases(program):
    """The program's case names, and those of value-parameterised cases that
    are named by their index or their bytes, not by what they mean."""
    out = subprocess.run([program, "--gtest_list_tests"], check=True, capture_output=True, text=True).stdout
    cases, unnamed, suite = [], [], None
    for line in out.splitlines():
        name, _, comment = (part.strip() for part in line.partition("#"))
        if not line.startswith(" "):
            suite = name if name.endswith(".") else None
        elif suite and name:
            cases.append(suite + name)
            if "-byte object" in name or (comment.startswith("GetParam()") and name.rpartition("/")[2].isdigit()):
                unnamed.append(suite + name)
    return cases, unnamed


def cmake_quote(text):
    return "[==[" + text + "]==]"


def write_entries(program, target, results, slow_list, out_path, cmake):
    cases, unnamed = list_cases(program)
    if unnamed:
        sys.exit(f"{target}: parameterised cases named by index or bytes; give the suite a name generator "
                 "(the fourth argument of INSTANTIATE_TEST_SUITE_P):\n  " + "\n  ".join(unnamed))
    slow = set()
    if os.path.exists(slow_list):
        with open(slow_list) as f:
            slow = {line.split("#", 1)[0].strip() for line in f} - {""}

    # Consecutive cases of one speed make a group, named by its first suite.
    # Most suites hold a few cases, so a group spans suites.
    groups = []
    for case in cases:
        suite, is_slow = case.split(".", 1)[0], case in slow
        size = SLOW_GROUP_CASES if is_slow else GROUP_CASES
        last = groups[-1] if groups else None
        if last and last["slow"] == is_slow and len(last["cases"]) < size:
            last["cases"].append(case)
        else:
            groups.append({"suite": suite, "slow": is_slow, "cases": [case]})

    me, py = os.path.abspath(__file__), sys.executable
    # A case's entry only prints its verdict: cat starts in a fraction of
    # cmake's time, which counts over two thousand entries.
    cat = shutil.which("cat")
    reader = [cat] if cat else [cmake, "-E", "cat"]
    lines = []
    for n, g in enumerate(groups):
        gname = f"{target}:{n}:{g['suite']}"
        gdir = os.path.join(results, str(n))
        labels = "LABELS slow" if g["slow"] else ""
        args = " ".join(cmake_quote(a) for a in [py, me, "run", program, gdir] + g["cases"])
        lines.append(f"add_test({cmake_quote(gname)} {args})")
        lines.append(f"set_tests_properties({cmake_quote(gname)} PROPERTIES FIXTURES_SETUP {cmake_quote(gname)} {labels})")
        for i, case in enumerate(g["cases"]):
            verdict = os.path.join(gdir, f"{i}.txt")
            args = " ".join(cmake_quote(a) for a in reader + [verdict])
            lines.append(f"add_test({cmake_quote(case)} {args})")
            lines.append(f"set_tests_properties({cmake_quote(case)} PROPERTIES FIXTURES_REQUIRED {cmake_quote(gname)} "
                         f"PASS_REGULAR_EXPRESSION \"kr-case: passed\" SKIP_REGULAR_EXPRESSION \"kr-case: skipped\" {labels})")
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run_cases(program, cases):
    """One process over the cases: the verdict, output and time of each case
    that ended, the case the process ended in (if any), the output outside
    the cases and the exit status."""
    start = time.monotonic()
    proc = subprocess.Popen([program, "--gtest_filter=" + ":".join(cases), "--gtest_color=no"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    ended, current, text, before = [], None, [], []
    for line in proc.stdout:
        m = RUN.match(line.rstrip("\n"))
        if m and m.group(1) in cases:
            current, text, start = m.group(1), [line], time.monotonic()
        elif current is None:
            before.append(line)
        else:
            text.append(line)
            m = END.match(line)
            if m and m.group(2) == current:
                word = {"       OK ": "passed", "  FAILED  ": "failed", "  SKIPPED ": "skipped"}[m.group(1)]
                ended.append((current, word, text, m.group(3)))
                current = None
    rc = proc.wait()
    inside = None
    if current is not None:
        ms = int((time.monotonic() - start) * 1000)
        inside = (current, "failed", text + [f"(the test program ended with status {rc} in this case)\n"], ms)
    return ended, inside, before, rc


def run_group(program, gdir, cases):
    """Gives each case the verdict it gets in a process of its own: a case
    that ends the process (a sanitizer report, a fatal stop) fails alone and
    the rest run on; when the process fails at its exit (a leak report), its
    passed cases run again one per process."""
    gdir = Path(gdir)
    gdir.mkdir(parents=True, exist_ok=True)
    for old in gdir.glob("*.txt"):
        old.unlink()
    index = {c: i for i, c in enumerate(cases)}
    done, alone = set(), []

    def verdict(case, word, text, ms):
        took = f" in {ms} ms" if ms is not None else ""
        (gdir / f"{index[case]}.txt").write_text("".join(text) + f"kr-case: {word}{took}\n")
        done.add(case)

    pending = list(cases)
    while pending:
        ended, inside, before, rc = run_cases(program, pending)
        # Status 1 with a failed case is GoogleTest's own report of it.
        clean_exit = rc == 0 or (rc == 1 and any(word == "failed" for _, word, _, _ in ended))
        for case, word, text, ms in ended:
            if word == "failed" or clean_exit:
                verdict(case, word, text, ms)
            else:
                alone.append(case)
        if inside:
            verdict(*inside)
        if not ended and not inside:
            for case in pending:
                verdict(case, "failed", before + [f"(the test program ended with status {rc} before this case)\n"], None)
        pending = [c for c in pending if c not in done and c not in alone]

    for case in alone:
        ended, inside, before, rc = run_cases(program, [case])
        if inside:
            verdict(*inside)
        elif ended and rc == 0:
            verdict(*ended[0])
        else:
            # The case's own output, then what the program printed outside it (a leak report).
            text = (ended[0][2] if ended else []) + before
            verdict(case, "failed", text + [f"(the test program ended with status {rc})\n"], None)
    failed = sum("kr-case: failed" in (gdir / f"{index[c]}.txt").read_text() for c in cases)
    print(f"{len(cases)} cases, {failed} failed; verdicts in {gdir}")


def slowest(results, seconds):
    took = re.compile(r"^kr-case: \w+ in (\d+) ms$")
    found = []
    for f in Path(results).glob("**/*.txt"):
        lines = f.read_text(errors="replace").splitlines()
        m = took.match(lines[-1]) if lines else None
        if m and int(m.group(1)) > seconds * 1000:
            first = RUN.match(lines[0]) if lines else None
            if first:
                found.append((int(m.group(1)), first.group(1)))
    for ms, case in sorted(found, reverse=True):
        print(f"{case}  # {ms / 1000:.1f} s")


def main():
    if len(sys.argv) == 8 and sys.argv[1] == "list":
        write_entries(*sys.argv[2:8])
    elif len(sys.argv) >= 4 and sys.argv[1] == "run":
        run_group(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 4 and sys.argv[1] == "slow":
        slowest(sys.argv[2], float(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
