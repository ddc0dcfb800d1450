#!/usr/bin/env python3
"""The display comparison (glass.py, and glass_check of sim_kit.sh) on a
golden of the suite: equal glass passes in both golden forms; one pixel
flipped fails, naming exactly its row and column, and writes the three
files; a flipped pixel inside a mask passes; the update switch rewrites the
golden; several answers of a run are each compared."""
import io
import os
import shutil
import subprocess
import sys
import tempfile
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import glass  # noqa: E402

GOLDEN = os.path.join(HERE, "golden", "test_mode.txt")
failures = []


def expect(cond, what, detail=""):
    if not cond:
        failures.append(what + ("\n" + detail if detail else ""))


def run_output(rows):
    """The glass as a run prints a `display` answer, between other lines."""
    return "kr5100: board: display 128x64 on crc32 00000000\n" + "".join(
        "kr5100: board: |%s|\n" % r for r in rows) + "kr5100: board: ok\n"


def flip(rows, x, y):
    rows = list(rows)
    rows[y] = rows[y][:x] + ("." if rows[y][x] == "#" else "#") + rows[y][x + 1:]
    return rows


def check(text, golden, n=1):
    """Runs the comparison, its printed lines captured."""
    buf = io.StringIO()
    with redirect_stdout(buf):
        ok = glass.check_output(text, golden, n)
    return ok, buf.getvalue()


def main():
    work = tempfile.mkdtemp(prefix="kr5100-glass-")
    os.environ["KR_SIM_FAILURES_DIR"] = os.path.join(work, "failures")
    os.environ.pop("KR_GOLDEN_UPDATE", None)
    try:
        rows = glass.read_glass(GOLDEN)
        txt = os.path.join(work, "state.txt")
        shutil.copy(GOLDEN, txt)
        png = os.path.join(work, "state.png")
        with open(png, "wb") as f:
            f.write(glass.png_bytes(rows))

        # Equal: both forms of the golden, the second answer of a run, a PNG
        # of the glass as the input.
        for golden in (txt, png):
            ok, said = check(run_output(flip(rows, 0, 0)) + run_output(rows), golden, 2)
            expect(ok and said == "", "equal glass against %s" % golden, said)
        expect(glass.check(glass.glass_from_png(png), txt, report=lambda _: None), "a PNG input against the rows")

        # One pixel flipped, each at the boundaries of the glass.
        for x, y in ((0, 0), (127, 63), (64, 31)):
            shutil.rmtree(os.environ["KR_SIM_FAILURES_DIR"], ignore_errors=True)
            ok, said = check(run_output(flip(rows, x, y)), png)
            lines = said.splitlines()
            expect(not ok, "pixel (%d, %d) flipped passed" % (x, y))
            expect(lines[0] == "glass differs from %s: 1 pixels in x %d..%d, y %d..%d" %
                   (os.path.basename(work) + "/state.png", x, x, y, y), "first line for (%d, %d)" % (x, y), said)
            expect(lines[1].startswith("row %2d want |" % y), "want row for (%d, %d)" % (x, y), said)
            marker = lines[3]
            expect(marker.index("^") == len("row %2d want |" % y) + x and marker.count("^") == 1,
                   "marker column for (%d, %d)" % (x, y), said)
            for suffix in ("got.png", "got.txt", "diff.png"):
                p = os.path.join(os.environ["KR_SIM_FAILURES_DIR"], "state." + suffix)
                expect(os.path.exists(p) and p in lines[-1], "%s written and named" % suffix, said)
            got = glass.read_glass(os.path.join(os.environ["KR_SIM_FAILURES_DIR"], "state.got.png"))
            expect(got == flip(rows, x, y), "the written picture is the run's glass")

        # A mask beside the golden leaves its rectangle out.
        with open(os.path.join(work, "state.mask"), "w") as f:
            f.write("# the corner\n120 60 8 4\n")
        ok, said = check(run_output(flip(rows, 127, 63)), png)
        expect(ok, "a flipped pixel inside the mask", said)
        ok, said = check(run_output(flip(rows, 119, 63)), png)
        expect(not ok, "a flipped pixel beside the mask passed")

        # The update switch rewrites the golden in its own form.
        os.environ["KR_GOLDEN_UPDATE"] = "1"
        for golden in (txt, png):
            ok, _ = check(run_output(flip(rows, 5, 6)), golden)
            expect(ok, "an update passes")
        del os.environ["KR_GOLDEN_UPDATE"]
        expect(glass.read_glass(txt) == flip(rows, 5, 6) and glass.read_glass(png) == flip(rows, 5, 6),
               "the update rewrote both goldens")

        # Several answers of one run: each compared and each difference
        # shown (the walk's one pass); under the update switch a golden's
        # first glass writes it and a later answer is compared with that.
        cur = glass.read_glass(txt)
        buf = io.StringIO()
        out = run_output(flip(cur, 1, 1)) + run_output(cur) + run_output(flip(cur, 2, 2))
        with redirect_stdout(buf):
            ok = glass.check_each(out, [(txt, 1), (png, 2), (txt, 3)])
        said = buf.getvalue()
        expect(not ok and said.count("glass differs from ") == 2 and "x 1..1, y 1..1" in said and
               "x 2..2, y 2..2" in said, "each answer's difference shown", said)
        os.environ["KR_GOLDEN_UPDATE"] = "1"
        with redirect_stdout(io.StringIO()):
            ok = glass.check_each(out, [(txt, 1), (txt, 3)])
        del os.environ["KR_GOLDEN_UPDATE"]
        expect(not ok and glass.read_glass(txt) == flip(cur, 1, 1), "a golden met again was rewritten")
        with open(txt, "w") as f:
            f.write(glass.rows_text(cur))

        # The shell kit's glass_check: equal passes; a difference ends the
        # scenario with the comparison's lines.
        kit = os.path.join(HERE, "sim_kit.sh")
        for state, want_rc in ((flip(rows, 5, 6), 0), (rows, 1)):
            r = subprocess.run(["bash", "-c", 'set -euo pipefail; source "$1"; glass_check "$2" "$3"; echo passed',
                                "bash", kit, run_output(state), txt], capture_output=True, text=True)
            expect(r.returncode == want_rc, "glass_check exit %d, want %d" % (r.returncode, want_rc), r.stdout)
            if want_rc:
                expect(r.stdout.startswith("glass differs from ") and "passed" not in r.stdout,
                       "glass_check's report", r.stdout)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
