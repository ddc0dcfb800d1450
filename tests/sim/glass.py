#!/usr/bin/env python3
"""The display comparison of the scenarios: the glass of a run against a
golden file of tests/sim/golden/, pixel by pixel.

    glass.py <golden> [<n>] < run output      the n-th `display` answer
    glass.py <golden> --png <file>             a `display png` file
    glass.py --each <golden> <n> ... < output  several answers of one run

The glass: 64 rows of 128 pixels, from a `display` answer (its rows
`|` + 128 of `#` black / `.` white + `|`, with or without the
`kr5100: board: ` prefix; n counts the answers, from 1) or from a PNG as
`display png` writes it (8-bit grey, each pixel a 4 x 4 block; decoded, so
any grey or RGB PNG of 512 x 256 or 128 x 64 compares by its pixels, not
its bytes; dark is black).

The golden: a name in tests/sim/golden/ (or a path), in either form: `.txt`
(64 rows of 128 `#`/`.`, the bars optional) or `.png`. One file per screen
state, named by it (home_idle.png). Beside it, `<name>.mask` may list
rectangles `x y w h` (one a line, `#` comments) that are not compared: the
clock's digits, say.

On a difference the first line says how many pixels differ and where:
  glass differs from golden/brightness_open.png: 412 pixels in x 0..127, y 10..20
then for each differing row (16 at most, then a count of the rest) the
golden's pixels, the run's and a marker row with `^` under each differing
column; and it writes <name>.got.png, <name>.got.txt and <name>.diff.png
(the differing pixels red on the run's glass, each pixel a 4 x 4 block)
into $KR_SIM_FAILURES_DIR (the stop guard sets sim-failures/<test>/ of the
build tree), else into a kr5100-sim-failures folder of the temporary
directory, naming the paths.

KR_GOLDEN_UPDATE=1 rewrites the golden from the run instead (in the
golden's own form) and passes: review each new image by eye before a
commit, since an image that only records today's glass proves nothing.

Exit status: 0 equal (or updated), 1 different, 2 no glass in the input or
an unreadable golden.
"""
import os
import re
import struct
import sys
import tempfile
import zlib

WIDTH = 128
HEIGHT = 64
SCALE = 4
GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
MAX_ROWS_SHOWN = 16
ROW = re.compile(r"^(?:kr5100: board: )?\|?([#.]{128})\|?$")


class GlassError(Exception):
    pass


def glass_from_output(text, n=1):
    """The n-th block of 64 glass rows in a run's output: a list of 64 strings."""
    return nth_block(glass_blocks(text), n)


def nth_block(blocks, n):
    if len(blocks) < n:
        raise GlassError("no %s display answer in the run's output (%d found)" % (ordinal(n), len(blocks)))
    return blocks[n - 1]


def glass_blocks(text):
    """Every block of 64 glass rows in a run's output, in order."""
    blocks, block = [], []
    for line in text.splitlines():
        m = ROW.match(line.rstrip("\r"))
        if m:
            block.append(m.group(1))
            if len(block) == HEIGHT:
                blocks.append(block)
                block = []
        else:
            block = []
    return blocks


def ordinal(n):
    return {1: "first", 2: "second", 3: "third"}.get(n, "%dth" % n)


def _png_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise GlassError("not a PNG file")
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """Width, height and rows of grey levels (0..255) of an 8-bit grey, grey
    with alpha, RGB or RGBA PNG without interlace."""
    header, idat = None, b""
    for kind, body in _png_chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if header is None:
        raise GlassError("a PNG without a header")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 4: 2, 2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise GlassError("a PNG of a kind the comparison does not read (depth %d, colour type %d)" % (depth, colour))
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif f == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
        grey = [line[x * channels] if channels < 3 else sum(line[x * channels:x * channels + 3]) // 3
                for x in range(width)]
        rows.append(grey)
        prev = line
    return width, height, rows


def glass_from_png(path):
    with open(path, "rb") as f:
        width, height, rows = decode_png(f.read())
    if (width, height) == (WIDTH * SCALE, HEIGHT * SCALE):
        scale = SCALE
    elif (width, height) == (WIDTH, HEIGHT):
        scale = 1
    else:
        raise GlassError("%s is %d x %d, not a picture of the 128 x 64 glass" % (path, width, height))
    # The centre of each block: a block is one pixel of the glass.
    return ["".join("#" if rows[y * scale + scale // 2][x * scale + scale // 2] < 128 else "."
                    for x in range(WIDTH)) for y in range(HEIGHT)]


def glass_from_txt(path):
    with open(path) as f:
        rows = [m.group(1) for m in (ROW.match(l.rstrip("\r\n")) for l in f) if m]
    if len(rows) != HEIGHT:
        raise GlassError("%s holds %d rows of 128 pixels, not 64" % (path, len(rows)))
    return rows


def read_glass(path):
    return glass_from_png(path) if path.endswith(".png") else glass_from_txt(path)


def read_mask(golden):
    """The pixels left out of the comparison: a set of (x, y)."""
    path = os.path.splitext(golden)[0] + ".mask"
    masked = set()
    if not os.path.exists(path):
        return masked
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) != 4 or not all(v.isdigit() for v in line):
                raise GlassError("%s line %d: not 'x y w h'" % (path, number))
            x, y, w, h = map(int, line)
            masked.update((i, j) for i in range(x, min(x + w, WIDTH)) for j in range(y, min(y + h, HEIGHT)))
    return masked


def png_bytes(rows, red=None):
    """The glass as `display png` draws it: each pixel a 4 x 4 block; grey,
    or RGB with the pixels of red in red."""
    channels = 1 if red is None else 3
    raw = bytearray()
    for y in range(HEIGHT):
        line = bytearray()
        for x in range(WIDTH):
            v = 0 if rows[y][x] == "#" else 255
            if red is None:
                px = bytes([v])
            elif (x, y) in red:
                px = bytes([255, 0, 0]) if v else bytes([160, 0, 0])
            else:
                px = bytes([v, v, v]) if v == 0 else bytes([224, 224, 224])
            line += px * SCALE
        raw += (b"\x00" + bytes(line)) * SCALE

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    colour = 0 if red is None else 2
    header = struct.pack(">IIBBBBB", WIDTH * SCALE, HEIGHT * SCALE, 8, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")


def rows_text(rows):
    return "".join("|%s|\n" % r for r in rows)


def golden_path(name):
    return name if os.sep in name else os.path.join(GOLDEN_DIR, name)


def failures_dir():
    d = os.environ.get("KR_SIM_FAILURES_DIR") or os.path.join(tempfile.gettempdir(), "kr5100-sim-failures")
    os.makedirs(d, exist_ok=True)
    return d


def differs(got, golden):
    """The pixels (x, y) where the glass got differs from the golden outside
    its mask; nothing is reported or written."""
    path = golden_path(golden)
    want = read_glass(path)
    masked = read_mask(path)
    return {(x, y) for y in range(HEIGHT) for x in range(WIDTH) if want[y][x] != got[y][x] and (x, y) not in masked}


def check(got, golden, report=print):
    """Compares the glass got (64 strings) with the golden file; True when
    they agree outside the mask (or the golden was rewritten)."""
    path = golden_path(golden)
    shown = os.path.join(os.path.basename(os.path.dirname(path)), os.path.basename(path))
    if os.environ.get("KR_GOLDEN_UPDATE") == "1":
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png_bytes(got) if path.endswith(".png") else rows_text(got).encode())
        report("golden rewritten: %s (review it by eye before a commit)" % path)
        return True
    want = read_glass(path)
    diff = differs(got, golden)
    if not diff:
        return True
    xs = [x for x, _ in diff]
    ys = sorted({y for _, y in diff})
    report("glass differs from %s: %d pixels in x %d..%d, y %d..%d" % (shown, len(diff), min(xs), max(xs), ys[0],
                                                                         ys[-1]))
    for y in ys[:MAX_ROWS_SHOWN]:
        report("row %2d want |%s|" % (y, want[y]))
        report("       got  |%s|" % got[y])
        report("             %s" % "".join("^" if (x, y) in diff else " " for x in range(WIDTH)).rstrip())
    if len(ys) > MAX_ROWS_SHOWN:
        report("... and %d more rows" % (len(ys) - MAX_ROWS_SHOWN))
    out = failures_dir()
    stem = os.path.splitext(os.path.basename(path))[0]
    files = {"got.png": png_bytes(got), "got.txt": rows_text(got).encode(), "diff.png": png_bytes(got, diff)}
    written = []
    for suffix, data in files.items():
        p = os.path.join(out, "%s.%s" % (stem, suffix))
        with open(p, "wb") as f:
            f.write(data)
        written.append(p)
    report("wrote " + ", ".join(written))
    return False


def check_output(text, golden, n=1, report=print):
    """The n-th display answer of a run's output against the golden."""
    return check(glass_from_output(text, n), golden, report)


def check_png(path, golden, report=print):
    """A `display png` file against the golden."""
    return check(glass_from_png(path), golden, report)


def check_each(text, pairs, report=print):
    """Each (golden, n) of pairs against the n-th display answer of one
    run's output, all of them compared; True when every one agrees. While
    goldens are being rewritten, only a golden's first glass writes it: a
    screen met again is compared with it."""
    update = os.environ.get("KR_GOLDEN_UPDATE") == "1"
    blocks = glass_blocks(text)
    written, ok = set(), True
    for golden, n in pairs:
        again = golden in written
        if again:
            os.environ["KR_GOLDEN_UPDATE"] = "0"
        try:
            ok = check(nth_block(blocks, n), golden, report) and ok
        finally:
            if again:
                os.environ["KR_GOLDEN_UPDATE"] = "1"
        if update:
            written.add(golden)
    return ok


def main(argv):
    if argv and argv[0] == "--each":
        names, numbers = argv[1::2], argv[2::2]
        if len(argv) < 3 or len(names) != len(numbers) or not all(x.isdigit() for x in numbers):
            print("usage: glass.py --each <golden> <n> [<golden> <n> ...] < output")
            return 2
        try:
            return 0 if check_each(sys.stdin.read(), list(zip(names, map(int, numbers)))) else 1
        except (GlassError, OSError, zlib.error) as e:
            print("glass check: %s" % e)
            return 2
    if not argv:
        source = None
    elif len(argv) == 3 and argv[1] == "--png":
        source = lambda: glass_from_png(argv[2])
    elif len(argv) <= 2 and (len(argv) < 2 or argv[1].isdigit()):
        n = int(argv[1]) if len(argv) == 2 else 1
        source = lambda: glass_from_output(sys.stdin.read(), n)
    else:
        source = None
    if source is None:
        print("usage: glass.py <golden> [<n>] < output | glass.py <golden> --png <file>")
        return 2
    try:
        got = source()
        return 0 if check(got, argv[0]) else 1
    except (GlassError, OSError, zlib.error) as e:
        print("glass check %s: %s" % (argv[0], e))
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
