#!/usr/bin/env python3
"""Finds GoogleTest assertions that are the unbraced body of an `if`.

The EXPECT_ and ASSERT_ macros expand to an `if ... else` of their own, so
`if (c) EXPECT_EQ(a, b);` without an `else` of its own leaves one that GCC
reports as dangling (-Wdangling-else, an error with -Werror) while clang
accepts it. The whole
GCC syntax pass (scripts/gcc_syntax.py) catches it too but costs many
CPU-minutes; this scan takes a second, so ctest runs it on every build.

Usage: scripts/gtest_braces.py [--root DIR] [--self-test]
Exit status 1 when any such `if` is found (each printed as path:line).
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("tests", "fuzz", "bench")
ASSERTION = re.compile(r"(?:EXPECT|ASSERT)_[A-Z0-9_]+\b")
ELSE = re.compile(r"\s*else\b")
IF = re.compile(r"\bif\b(\s+constexpr\b)?\s*\(")
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blank(m):
    # Keeps the line breaks so that line numbers stay right.
    return "".join(c if c == "\n" else " " for c in m.group(0))


def findings(text):
    code = COMMENT_OR_TEXT.sub(blank, text)
    out = []
    for m in IF.finditer(code):
        depth = 1
        i = m.end()
        while i < len(code) and depth > 0:
            if code[i] == "(":
                depth += 1
            elif code[i] == ")":
                depth -= 1
            i += 1
        while i < len(code) and code[i].isspace():
            i += 1
        if not ASSERTION.match(code, i):
            continue
        # The assertion's statement ends at the first `;` outside brackets;
        # an `else` right after it belongs to this `if`, which GCC accepts.
        depth = 0
        while i < len(code) and not (code[i] == ";" and depth == 0):
            if code[i] in "([{":
                depth += 1
            elif code[i] in ")]}":
                depth -= 1
            i += 1
        if not ELSE.match(code, i + 1):
            out.append(code.count("\n", 0, m.start()) + 1)
    return out


def scan(root):
    bad = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".cc")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in findings(f.read()):
                        bad.append(f"{os.path.relpath(path, root)}:{line}")
    return bad


SAMPLES = [
    ("if (ok) EXPECT_EQ(a, b);", [1]),
    ("if (f(x) && (y))\n    ASSERT_TRUE(z);\ng();", [1]),
    ("if (f(x) && (y))\n    ASSERT_TRUE(z) << (a; b);\nelse\n  g();", []),
    ("} else if (n > 0) EXPECT_GT(n, 1);", [1]),
    ("if constexpr (kWide) EXPECT_TRUE(v) << \"x;\";", [1]),
    ("if (bad) ADD_FAILURE() << \"x\";", []),
    ("if (ok) {\n  EXPECT_EQ(a, b);\n}", []),
    ("// if (ok) EXPECT_EQ(a, b);\nconst char* s = \"if (x) ASSERT_TRUE(y)\";", []),
    ("if (ok) return; EXPECT_TRUE(done);", []),
    ("for (int i : v) EXPECT_GT(i, 0);", []),
]


def self_test():
    failed = 0
    for text, want in SAMPLES:
        got = findings(text)
        if got != want:
            print(f"gtest_braces: {text!r}: found lines {got}, expected {want}")
            failed += 1
    return failed == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=ROOT)
    ap.add_argument("--self-test", action="store_true")
    args = ap.parse_args()
    if args.self_test:
        ok = self_test()
        print("gtest_braces: self-test " + ("passed" if ok else "failed"))
        return 0 if ok else 1
    bad = scan(args.root)
    for b in bad:
        print(f"{b}: a GoogleTest assertion as the unbraced body of an if (GCC: dangling else); add braces")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
