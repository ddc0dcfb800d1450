#!/usr/bin/env python3
"""The interface function check on planted trees: a listed function without
a body fails (a declaration or a call is not a body), lower-case names the
same, one built under another name passes only when that name has a body, a
protocol message passes only when a .proto file defines it, a call-back table
slot only when a structure declares it, and malformed or duplicate lines fail.

  planted_interface_functions.py <interface_functions.py>
"""
import subprocess
import sys
import tempfile
from pathlib import Path

BODY = "void mod_Built(int a) {\n  (void)a;\n}\nint mod_Other() { return 1; }\n"
DECLARED = "void mod_Declared(int a);\nvoid caller() { mod_Declared(1); }\n"
LOWER = "int mod_lower_built(int a) { return a; }\nvoid mod_lower_declared(int a);\n"
SLOTS = "struct Hooks {\n  void (*on_ready)(int);\n  int on_plain;\n};\n"
PROTO = "syntax = \"proto3\";\npackage pb;\nmessage Status {\n  uint32 a = 1;\n}\n"
FILES = {"mod/a.cpp": BODY, "mod/b.h": DECLARED, "mod/c.cpp": LOWER, "mod/d.h": SLOTS, "api/x.proto": PROTO,
         "tests/t.cpp": "void mod_OnlyInTests() {}\n"}


def main():
    script = sys.argv[1]
    # (name, list text, expected exit code, text the output must hold)
    cases = [
        ("built", "mod_Built\nmod_Other\n", 0, "2 of 2 built, 0 missing"),
        ("declared and called only", "mod_Declared\n", 1, "missing: mod_Declared"),
        ("lower-case name built", "mod_lower_built\n", 0, "1 of 1 built, 0 missing"),
        ("lower-case name declared only", "mod_lower_declared\n", 1, "missing: mod_lower_declared"),
        ("call-back table slot", "on_ready @ slot\n", 0, "1 of 1 built, 0 missing"),
        ("a member that is no slot", "on_plain @ slot\n", 1, "no call-back table declares this slot"),
        ("a slot nobody declares", "on_gone @ slot\n", 1, "missing: on_gone"),
        ("a body only in tests", "mod_OnlyInTests\n", 1, "missing: mod_OnlyInTests"),
        ("built under another name", "mod_Alias = mod_Built\n", 0, "0 missing"),
        ("other name without a body", "mod_Alias = mod_Declared\n", 1, "built as mod_Declared"),
        ("stale other name", "mod_Built = mod_Other\n", 1, "has a body of its own"),
        ("protocol message", "pb_Status : message\n", 0, "0 missing"),
        ("unknown protocol message", "pb_Missing : message\n", 1, "no such protocol message"),
        ("not built, with a reason", "mod_Absent ! no such hardware\n", 0, "not built: mod_Absent"),
        ("not built counted apart", "mod_Built\nmod_Absent ! no such hardware\n", 0, "1 of 2 built, 0 missing, 1 not built"),
        ("malformed line", "mod_Built extra words\n", 1, "expected 'name'"),
        ("listed twice", "mod_Built\nmod_Built\n", 1, "listed twice"),
        ("comments and blank lines", "# heading\n\nmod_Built  # kept\n", 0, "1 of 1 built"),
    ]
    failed = 0
    for name, listing, want, text in cases:
        with tempfile.TemporaryDirectory() as d:
            root = Path(d)
            for rel, body in FILES.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(body)
            (root / "list.txt").write_text(listing)
            r = subprocess.run([sys.executable, script, "--root", d, "--list", str(root / "list.txt")],
                               capture_output=True, text=True)
            if r.returncode != want or text not in r.stdout:
                failed += 1
                print(f"FAIL {name}: exit {r.returncode} (want {want}), output:\n{r.stdout}{r.stderr}")
    print(f"planted_interface_functions: {len(cases) - failed}/{len(cases)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
