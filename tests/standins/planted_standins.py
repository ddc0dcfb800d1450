#!/usr/bin/env python3
"""The stand-in check on planted trees: a trunking stand-in outside the
allow-list fails, an allow-listed one passes, an allow-list line naming no
stand-in fails, a prefix above its ceiling fails, an unknown prefix fails,
and a user interface stand-in fails as any other does.

  planted_standins.py <standins.py>
"""
import importlib.util
import subprocess
import sys
import tempfile
from pathlib import Path


def load(script):
    found = importlib.util.spec_from_file_location("standins", script)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def standins(names):
    return "".join(f'void F{i}() {{ PLACEHOLDER("{n}"); }}\n' for i, n in enumerate(names))


def main():
    script = sys.argv[1]
    table = load(script)
    # A prefix enforced at 0, one with a ceiling above 0 (planted one over it).
    zero = "nv_"
    assert table.ceiling(zero) == 0, "nv_ is expected to be enforced at 0"
    # With no ceiling above 0 left, an enforced prefix at 0 stands in.
    capped = max(table.CEILINGS, key=table.CEILINGS.get) if table.CEILINGS else "cp_"
    over = [f"{capped}Over{i}" for i in range(table.ceiling(capped) + 1)]
    trk_limit = table.ceiling("trk_")
    trk_full = [f"trk_Pers{i}" for i in range(trk_limit)]
    allow_line = "trk_Planted packet_data/ replaced by the serial data port\n"

    # (name, files, allow-list text, expected exit code, text the output must hold)
    cases = [
        ("clean tree", {"a/x.cpp": "int x;\n"}, "", 0, "0 stand-ins"),
        ("planted trunking stand-in", {"trunking/x.cpp": standins(trk_full + ["trk_Planted"])}, "", 1,
         "error: trk_:"),
        ("planted at 0", {"storage/x.cpp": standins([f"{zero}Planted"])}, "", 1, f"error: {zero}:"),
        ("allow-listed", {"trunking/x.cpp": standins(trk_full + ["trk_Planted"])}, allow_line, 0,
         "trk_ (subsystem 7)"),
        ("stale allow-list line", {"trunking/x.cpp": standins(["trk_Other"])}, allow_line, 1,
         "trk_Planted is no longer a stand-in"),
        ("malformed allow-list line", {"trunking/x.cpp": standins(["trk_Planted"])}, "trk_Planted\n", 1,
         "expected 'name replacing-folder/ reason'"),
        ("above a ceiling", {"x/y.h": standins(over)}, "", 1, f"error: {capped}:"),
        *([("at a ceiling", {"x/y.h": standins(over[1:])}, "", 0, f"{capped} (subsystem")]
          if table.ceiling(capped) > 0 else []),
        ("unknown prefix", {"x/y.cpp": standins(["zzz_Thing"])}, "", 1, "unknown prefix"),
        ("no prefix", {"x/y.cpp": standins(["Thing"])}, "", 1, "unknown prefix"),
        ("user interface stand-in", {"mmi/y.cpp": standins(["mmi_Planted"])}, "", 1, "error: mmi_:"),
        ("location stand-in", {"location/y.cpp": standins(["gps_Planted"])}, "", 1, "error: gps_:"),
        ("other files ignored", {"x/y.txt": standins(["trk_Planted"])}, "", 0, "0 stand-ins"),
    ]
    failed = 0
    for name, files, allow, want, text in cases:
        with tempfile.TemporaryDirectory() as d:
            root = Path(d)
            for rel, body in files.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(body)
            (root / "scripts").mkdir(exist_ok=True)
            (root / "scripts" / "standins_allow.txt").write_text(allow)
            r = subprocess.run([sys.executable, script, "--root", str(root), "--names"], capture_output=True,
                               text=True)
            if r.returncode != want or text not in r.stdout:
                failed += 1
                print(f"FAIL {name}: exit {r.returncode} (want {want}), want {text!r} in:\n{r.stdout}{r.stderr}")
    print(f"{len(cases) - failed}/{len(cases)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
