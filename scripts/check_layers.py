#!/usr/bin/env python3
"""Fails when a firmware folder reaches a later layer other than through its
folder's upcalls header.

The foundation runs platform -> core -> storage -> drivers -> radio_hw -> prog;
the subsystems after it may include each other and every foundation folder.
system/ (the task table and the start-up list) may include everything, and no
firmware folder includes it. Host programs and tests (sim/, tools/, tests/,
bench/, fuzz/) are not checked.

Two checks:
- Includes: no firmware file includes a header of a later layer.
- Link-time symbols (with --libs): a foundation folder may still call into a
  later layer, bound at link time, but only through functions and data its
  own upcalls header (<folder>/upcalls.h) declares. Every global symbol a
  foundation folder's library (libkr_<folder>.a; libkr_kernel.a and
  libkr_platform.a for platform/) leaves undefined and that only a later
  layer's library defines must be declared there. And each function or data
  declared in an upcalls header must name the file that defines it as
  "(folder: path)", path relative to the folder, on the declaration's line,
  in the comment block right above it (the block also covers the
  declarations that follow it up to the next comment or blank line), or in
  the heading of its section ("// ---- ..."); the symbol tables say which
  file that is. What the header declares, the folder uses. A symbol is traced to its source file by the archive
  member's name when that names one source, else (a unity batch, or two
  sources of one name) by looking for the use or the definition in the
  folder's sources.

Usage: check_layers.py [root] [--libs BUILD_DIR] [--nm NM]
       (root: default the repository this script is in)
Prints one line per fault, file:line first, and exits 1 if there is any.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

FOUNDATION = ["platform", "core", "storage", "drivers", "radio_hw", "prog"]
SUBSYSTEMS = ["cp", "p25", "trunking", "calls", "pers", "mmi", "ui", "packet_data", "location",
              "keymgmt", "device_api", "otap", "serial_cmd", "test_console", "Bluetooth"]
ROOT_FOLDER = "system"

RANK = {name: i for i, name in enumerate(FOUNDATION)}
RANK.update({name: len(FOUNDATION) for name in SUBSYSTEMS})
RANK[ROOT_FOLDER] = len(FOUNDATION) + 1

# The firmware libraries of each folder (the build names them libkr_<lower
# case folder>.a) and, for the platform, the subfolders they are built from;
# its test kit is not firmware.
LIBRARIES = {folder: [folder.lower()] for folder in RANK}
LIBRARIES["platform"] = ["kernel", "platform"]
# The Bluetooth host stack (Bluetooth/host_stack/) is a library of its own.
LIBRARIES["Bluetooth"] = ["bluetooth", "bluetooth_host_stack"]
SKIPPED_SOURCES = {"platform": ["testkit"]}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".S")


def check_includes(root):
    faults = []
    for top in sorted(RANK):
        if top == ROOT_FOLDER:
            continue
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".c", ".cc", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1).split("/")[0]
                        if target not in RANK or target == top:
                            continue
                        if RANK[target] > RANK[top] or (RANK[target] == RANK[top] and top in FOUNDATION):
                            rel = os.path.relpath(path, root)
                            faults.append(f"{rel}:{number}: {top}/ includes {m.group(1)} from a later layer")
    return faults


# ---- Symbol tables ---------------------------------------------------------------

class Symbol:
    """One global symbol of one archive member."""

    def __init__(self, folder, library, member, mangled, demangled, defined):
        self.folder = folder
        self.library = library
        self.member = member
        self.mangled = mangled
        self.demangled = demangled
        self.defined = defined

    @property
    def name(self):
        return base_name(self.demangled)


def base_name(demangled):
    """The identifier a demangled symbol is declared by: the function's or
    data's own name without parameters, template arguments or scopes."""
    text = demangled
    for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for ", "guard variable for "):
        if text.startswith(prefix):
            text = text[len(prefix):]
    depth = 0
    out = []
    for ch in text:
        if ch in "<(":
            if ch == "(" and depth == 0:
                break
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out).split("::")[-1].strip().split(" ")[-1]


def read_libraries(build, nm):
    """The global symbols of the folder libraries, defined and undefined."""
    folders = {}
    for folder, names in LIBRARIES.items():
        for name in names:
            path = os.path.join(build, f"libkr_{name}.a")
            if os.path.exists(path):
                folders[path] = folder
    # A folder without sources has no library; core always has one.
    if os.path.join(build, "libkr_core.a") not in folders:
        raise SystemExit(f"no libkr_core.a in {build} (build the firmware first)")

    # The same listing twice, mangled (one field) and demangled (with
    # blanks), both at once: the lines correspond one to one.
    runs = [subprocess.Popen([nm, "-A", "-g", *flags, *folders], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True) for flags in ([], ["-C"])]
    outputs = []
    for run in runs:
        out, err = run.communicate()
        if run.returncode != 0:
            raise SystemExit(f"{nm} failed: {err.strip()}")
        outputs.append(out.splitlines())

    symbols = []
    for raw, pretty in zip(*outputs):
        fields = raw.split()
        if len(fields) < 2:
            continue
        kind, mangled = fields[-2], fields[-1]
        # "lib.a:member.o:  U name": the archive, then the member.
        path, member = raw.split(":")[:2] if raw.count(":") >= 2 else (raw, "")
        if path not in folders:
            continue
        prefix = raw[:raw.rindex(mangled)]
        demangled = pretty[len(prefix):] if pretty.startswith(prefix) else mangled
        defined = kind.isupper() and kind != "U" or kind in ("u", "i")
        if defined or kind in ("U", "w", "v"):
            symbols.append(Symbol(folders[path], os.path.basename(path), member, mangled, demangled, defined))
    return symbols


# ---- Sources ----------------------------------------------------------------------

def strip_comments(text):
    """The text with its comments blanked, line numbers kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


class Sources:
    """The source files of each firmware folder, read once."""

    def __init__(self, root):
        self.root = root
        self.code = {}

    def files(self, folder):
        out = []
        base = os.path.join(self.root, folder)
        for path in sorted(glob.glob(os.path.join(base, "**", "*"), recursive=True)):
            rel = os.path.relpath(path, base)
            if rel.split(os.sep)[0] in SKIPPED_SOURCES.get(folder, []):
                continue
            if os.path.isfile(path) and path.endswith(SOURCE_SUFFIXES):
                out.append(os.path.relpath(path, self.root))
        return out

    def text(self, rel):
        if rel not in self.code:
            with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
                self.code[rel] = strip_comments(f.read()).splitlines()
        return self.code[rel]

    def first_line(self, rel, pattern):
        for number, line in enumerate(self.text(rel), 1):
            if pattern.search(line):
                return number
        return 0

    def locate(self, symbol, definition):
        """(file, line) of the symbol's use or definition in its folder: the
        source the archive member is named for when exactly one is, else the
        first source whose code has it (line 0 when no line shows it)."""
        name = re.escape(symbol.name)
        if definition:
            # A definition starts at the line's beginning (not "extern"), its
            # name the first thing called or declared on the line: a
            # function's name before any "(" and not ending in ";", data's
            # followed by "[", "=", "{" or ";".
            pattern = re.compile(r"^(?!extern\b)[A-Za-z_][^;(]*\b" + name +
                                 r"\s*(\((?!.*;\s*$)|[\[={;])")
        else:
            pattern = re.compile(r"\b" + name + r"\b")
        files = [f for f in self.files(symbol.folder) if not f.endswith("/upcalls.h")]
        stem = symbol.member[:-2] if symbol.member.endswith(".o") else symbol.member
        named = [f for f in files if os.path.basename(f) == stem]
        candidates = named if named else [f for f in files if f.endswith((".c", ".cc", ".cpp", ".S"))] + \
            [f for f in files if f.endswith((".h", ".hpp"))]
        hits = [(f, self.first_line(f, pattern)) for f in candidates]
        hits = [h for h in hits if h[1]]
        if hits:
            return hits[0]
        if len(named) == 1:
            return named[0], 0
        return f"{symbol.folder}/{symbol.member}", 0


# ---- Upcalls headers --------------------------------------------------------------

REFERENCE = re.compile(r"\((" + "|".join(RANK) + r"):\s*([^()]*)\)")
DECLARED = re.compile(r"^(?!\s*(using|struct|enum|constexpr|class|#|return|typedef)\b)"
                      r"\s*(extern\s+)?[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]\s*(\w+)\s*(\(|\[|;)")


def references(comment):
    """The (folder, file) pairs of the "(folder: file, file)" references in a
    comment."""
    out = []
    for m in REFERENCE.finditer(comment):
        for item in re.split(r"[,;]", m.group(2)):
            item = item.strip()
            if item.endswith((".c", ".cc", ".cpp", ".S")):
                out.append((m.group(1), item))
    return out


def upcall_declarations(path):
    """(name, line, references in force) for each function or data the header
    declares outside structs."""
    out = []
    section = []   # the references of the section's heading
    block = []     # those of the comment block the declarations follow
    pending = None  # those of the comment block being read
    depth = 0      # braces (a struct's members are not declarations here)
    parens = 0     # a declaration that continues on the next line
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        code, _, comment = line.partition("//")
        if not line.strip():
            block, pending = [], None
            continue
        if not code.strip():
            if line.strip().startswith("// ----"):
                section, block, pending = references(comment), [], None
            else:
                pending = (pending or []) + references(comment)
            continue
        if pending is not None:
            block, pending = pending, None
        if depth == 0 and parens == 0:
            m = DECLARED.match(code)
            if m:
                out.append((m.group(3), number, references(comment) or block or section))
        depth += code.count("{") - code.count("}")
        parens += code.count("(") - code.count(")")
    return out


# ---- The symbol check -------------------------------------------------------------

def check_symbols(root, build, nm):
    symbols = read_libraries(build, nm)
    sources = Sources(root)
    defined = {}
    for s in symbols:
        if s.defined:
            defined.setdefault(s.mangled, []).append(s)
    by_name = {}
    for s in symbols:
        if s.defined:
            by_name.setdefault(s.name, []).append(s)

    faults = []
    declared = {}
    for folder in FOUNDATION:
        path = os.path.join(root, folder, "upcalls.h")
        declared[folder] = upcall_declarations(path) if os.path.exists(path) else []

    # Every upward symbol is declared in the folder's upcalls header.
    seen = set()
    for s in symbols:
        if s.defined or s.folder not in FOUNDATION:
            continue
        owners = defined.get(s.mangled, [])
        if not owners or min(RANK[o.folder] for o in owners) <= RANK[s.folder]:
            continue
        key = (s.folder, s.member, s.mangled)
        if key in seen:
            continue
        seen.add(key)
        if any(name == s.name for name, _, _ in declared[s.folder]):
            continue
        where, line = sources.locate(s, definition=False)
        above = sorted({o.folder for o in owners}, key=lambda f: RANK[f])[0]
        faults.append(f"{where}:{line}: {s.folder}/ takes {s.demangled} from {above}/ "
                      f"without declaring it in {s.folder}/upcalls.h")

    # Every declaration is one the folder uses, and names the file that
    # defines it.
    for folder in FOUNDATION:
        users = [f for f in sources.files(folder) if not f.endswith("/upcalls.h")]
        for name, line, _ in declared[folder]:
            pattern = re.compile(r"\b" + re.escape(name) + r"\b")
            if not any(sources.first_line(f, pattern) for f in users):
                faults.append(f"{folder}/upcalls.h:{line}: {name} is declared for {folder}/, which does not use it")
    for folder in FOUNDATION:
        for name, line, refs in declared[folder]:
            owners = by_name.get(name, [])
            header = f"{folder}/upcalls.h:{line}"
            if not owners:
                faults.append(f"{header}: {name} is defined by no firmware library")
                continue
            places = []
            for o in owners:
                where, _ = sources.locate(o, definition=True)
                places.append((o.folder, os.path.relpath(where, o.folder)))
            if not any(p in refs for p in places):
                said = ", ".join(f"({f}: {p})" for f, p in refs) or "no file"
                truth = ", ".join(sorted({f"({f}: {p})" for f, p in places}))
                faults.append(f"{header}: {name} is defined in {truth}, the header names {said}")
    return faults


def main():
    parser = argparse.ArgumentParser(description="The layer order of the firmware folders.")
    parser.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--libs", help="build folder with the folder libraries: also check their symbols")
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()
    faults = check_includes(args.root)
    if args.libs:
        faults += check_symbols(args.root, args.libs, args.nm)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
