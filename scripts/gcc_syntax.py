#!/usr/bin/env python3
"""GCC syntax-only pass over the firmware, the host programs and the tests.

The test build compiles with clang; GCC must build the same tree with
-Werror, and some warnings only GCC gives (-Wdangling-else on an `if` around
a GoogleTest assertion, whose macro hides an `else`). This configures the
default GCC build (build directory default build-gcc-syntax; Release, tests
on) without building it, builds only the precompiled GoogleTest header the
test programs share, then runs the compile command of every translation unit
that build compiles (the firmware files, the host programs, the tests' unity
batches: their warning flags, definitions and include paths) with
-fsyntax-only instead of compiling it. A few CPU-minutes, not a second build;
warnings that GCC gives only while optimising are not seen.

Usage: scripts/gcc_syntax.py [build-dir] [-j jobs] [--only TEXT]
(--only: just the units whose source path contains TEXT, e.g. test_calls.dir)
Exit status 1 when any unit gives a warning the build treats as an error.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def configure(build):
    env = dict(os.environ, CC="gcc", CXX="g++")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKR_TESTS=ON", "-DKR_FUZZ=OFF"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "kr_gtest_pch"], check=True, stdout=subprocess.DEVNULL)
    # The generated protobuf sources the device API units include.
    subprocess.run(["ninja", "-C", build, "proto/device_api.pb.h", "proto/device_api.pb.c"], check=True,
                   stdout=subprocess.DEVNULL)


# The entry's command with -fsyntax-only in place of the object output and
# the dependency file.
def syntax_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = 0
    for a in args:
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-fsyntax-only"]


def check(entry):
    r = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    # Only errors fail (the build's -Werror makes them of its warnings); the
    # few warnings the test flags keep as warnings do not.
    return entry["file"], r.returncode, r.stderr


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-gcc-syntax"))
    p.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--only", default="")
    a = p.parse_args()
    configure(a.build)
    with open(os.path.join(a.build, "compile_commands.json")) as f:
        # The empty source the precompiled header is built with is no unit of the tree.
        entries = [e for e in json.load(f)
                   if e["file"].endswith((".cpp", ".c", ".cxx")) and os.path.basename(e["file"]) != "gtest_pch.cpp"
                   and a.only in e["file"]]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for name, status, err in pool.map(check, entries):
            if status != 0:
                failed += 1
                sys.stdout.write(err)
    rel = os.path.relpath(a.build, ROOT)
    print(f"gcc_syntax: {len(entries)} units, {failed} failed ({rel})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
