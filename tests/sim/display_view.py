#!/usr/bin/env python3
"""The display seen from the simulator, on the virtual clock.

- A board script's `display` prints the header (128x64, on or off, the
  CRC-32), exactly 64 rows of "|" + 128 characters + "|" and "ok"; its
  `display png` answers "ok <crc32>" and the file decodes (zlib) to 512 x 256
  grey pixels, 4 x 4 blocks of the 128 x 64 glass whose CRC-32 is that one.
- --display-png announces its file, writes it at once and at exit: a
  512 x 256 grey picture of 4 x 4 blocks.
- A script line with a falling time, or an unknown command, stops the start
  with exit 2 and names the line.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from port_base import pick_base

SIM = sys.argv[1]
WORK = tempfile.mkdtemp()


def fail(what, out=""):
    print("FAIL: " + what)
    print(out)
    shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(1)


def run(name, args, n):
    state = os.path.join(WORK, name)
    r = subprocess.run([SIM, "--state", state, "--port-base", str(pick_base(n))] + args,
                       capture_output=True, text=True, timeout=300)
    return r.returncode, r.stdout + r.stderr


def decode_png(path):
    """The glass (64 rows of 128 pixel bytes, 1 black) from a PNG of 4 x 4 blocks."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + ": not a PNG")
    at, idat, ihdr, kinds = 8, b"", None, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            fail(path + ": chunk %r fails its CRC" % kind)
        kinds.append(kind)
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if ihdr != (512, 256, 8, 0, 0, 0, 0):
        fail(path + ": header %r, want 512 x 256 8-bit grey" % (ihdr,))
    if b"tIME" in kinds or b"tEXt" in kinds or b"zTXt" in kinds or b"iTXt" in kinds:
        fail(path + ": a time or text chunk")
    raw = zlib.decompress(idat)
    if len(raw) != 256 * 513:
        fail(path + ": %d bytes of image data" % len(raw))
    rows = [raw[y * 513:(y + 1) * 513] for y in range(256)]
    if any(r[0] != 0 for r in rows):
        fail(path + ": a row with a filter")
    glass = bytearray()
    for y in range(64):
        for x in range(128):
            block = {rows[4 * y + dy][1 + 4 * x + dx] for dy in range(4) for dx in range(4)}
            if len(block) != 1 or not block <= {0x00, 0xFF}:
                fail(path + ": pixel %d,%d is not one black or white 4 x 4 block" % (x, y))
            glass.append(1 if block == {0x00} else 0)
    return bytes(glass)


# The board script: display and display png.
png = os.path.join(WORK, "a.png")
script = os.path.join(WORK, "script.txt")
with open(script, "w") as f:
    f.write("# read the display\n2 display\n\n2.5 display png %s\n" % png)
rc, out = run("script", ["--virtual", "--run-for", "3", "--board-script", script], 0)
if rc != 0:
    fail("script run: exit %d" % rc, out)
lines = out.splitlines()
heads = [l for l in lines if l.startswith("kr5100: board: display 128x64 ")]
if len(heads) != 1 or not re.fullmatch(r"kr5100: board: display 128x64 (on|off) crc32 [0-9a-f]{8}", heads[0]):
    fail("the display header", out)
start = lines.index(heads[0])
rows = lines[start + 1:start + 65]
if len([l for l in lines if l.startswith("kr5100: board: |")]) != 64:
    fail("not exactly 64 rows", out)
for r in rows:
    text = r[len("kr5100: board: "):]
    if not re.fullmatch(r"\|[#.]{128}\|", text) or len(text) != 130:
        fail("a row: " + r, out)
if lines[start + 65] != "kr5100: board: ok":
    fail("no ok after the rows", out)
png_answers = [l for l in lines if re.fullmatch(r"kr5100: board: ok [0-9a-f]{8}", l)]
if len(png_answers) != 1:
    fail("display png: no 'ok <crc32>'", out)
glass = decode_png(png)
if "%08x" % zlib.crc32(glass) != png_answers[0][-8:]:
    fail("display png: the picture's CRC-32 is not the answer's", out)
text_glass = bytes(1 if c == "#" else 0 for r in rows for c in r[len("kr5100: board: |"):-1])
if "%08x" % zlib.crc32(text_glass) != heads[0][-8:]:
    fail("display: the rows' CRC-32 is not the header's", out)

# --display-png: announced, written at start and at exit.
shown = os.path.join(WORK, "shown.png")
rc, out = run("png", ["--virtual", "--run-for", "1.5", "--display-png", shown], 1)
if rc != 0 or "kr5100: display png " + shown not in out.splitlines():
    fail("--display-png: exit %d or no announcement" % rc, out)
if not os.path.exists(shown) or os.path.exists(shown + ".tmp"):
    fail("--display-png: the file is missing or its temporary is left", out)
decode_png(shown)

# Bad scripts stop the start.
for text, reason in (("2 display\n1 display\n", "board script line 2: time below the line before"),
                     ("1 reset\n", "board script line 1: unknown command")):
    with open(script, "w") as f:
        f.write(text)
    rc, out = run("bad", ["--virtual", "--run-for", "1", "--board-script", script], 2)
    if rc != 2 or "kr5100: " + reason not in out.splitlines():
        fail("a bad script: exit %d, want 2 and '%s'" % (rc, reason), out)

shutil.rmtree(WORK, ignore_errors=True)
print("ok")
