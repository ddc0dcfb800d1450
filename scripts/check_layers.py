#!/usr/bin/env python3
"""Fails when a firmware folder reaches a later layer other than through its
folder's upcalls header, or reaches into another subsystem's private headers.

The layers, lowest first: the foundation platform -> core -> storage ->
drivers -> radio_hw -> prog, then the message catalogues (messages/: one
header per receiving task, every header public), then the subsystems in the
order SUBSYSTEMS gives (each with the reason for its place). A folder includes only itself
and the folders before it. system/ (the task table and the start-up list)
may include everything, and no firmware folder includes it. Host programs
and tests (sim/, tools/, tests/, bench/, fuzz/) are not checked.

Checks:
- Includes: no firmware file includes a header of a later layer, and no
  file includes a header of another subsystem that the subsystem does not
  make public: a subsystem's public headers are the ones listed in
  scripts/layers_public.txt (one path a line); every other header of its
  folder is private to it. Each fault names the file and line.
- The allow-list scripts/layers_allow.txt holds the faults still being
  worked off: includes as "file header" lines (the including file and the
  header as the include names it, both from the root), symbols as
  "folder/ name" lines. It only shrinks: a line whose fault is gone fails
  too (symbol lines only with --libs).
- Link-time symbols (with --libs): a folder may still call into a later
  layer, bound at link time, but only through functions and data its own
  upcalls header (<folder>/upcalls.h) declares. Every global symbol a
  folder's library (libkr_<folder>.a; libkr_kernel.a and libkr_platform.a
  for platform/) leaves undefined and that only a later layer's library
  defines must be declared there. And each function or data
  declared in an upcalls header must name the file that defines it as
  "(folder: path)", path relative to the folder, on the declaration's line,
  in the comment block right above it (the block also covers the
  declarations that follow it up to the next comment or blank line), or in
  the heading of its section ("// ---- ..."); the symbol tables say which
  file that is. What the header declares, the folder uses. A symbol is traced to its source file by the archive
  member's name when that names one source, else (a unity batch, or two
  sources of one name) by looking for the use or the definition in the
  folder's sources.

- Message ids (includes half): an id a catalogue header names
  (`constexpr uint16_t MSG_ID_... = 0xNNNN;` in messages/) is written by its
  name everywhere else in the firmware folders and sim/: a `case 0xNNNN:`
  label, a literal id handed to a sys_Send*/sys_Post* call or stored as a
  message's id, or a second constant of that value, fails as
  `file:line: 0xNNNN is MSG_ID_... (messages/x.h): use its name`. There is
  no allow-list for these: a message enters a catalogue with all its uses.

--graph prints the measure instead: the arrows between folders with the
include lines behind each, the arrows that run up against the order, and
the include circles of modules (a header with its source), largest first
with their files.

--findings prints every fault the allow-list may hold, listed or not, in
its own form (to see what a change added or removed).

Usage: check_layers.py [root] [--libs BUILD_DIR] [--nm NM] [--graph | --findings]
       (root: default the repository this script is in)
Prints one line per fault, file:line first, and exits 1 if there is any.
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

FOUNDATION = ["platform", "core", "storage", "drivers", "radio_hw", "prog"]

# The message catalogues: one header per task that receives messages, each
# message defined once (id, size, field offsets) for its senders and its
# handler. Above the foundation (they include only core/), below every
# subsystem (every subsystem may post to any task or handle its own).
CATALOGUE = "messages"

# The subsystems, lowest first. A subsystem needs only those before it; a
# lower one that must reach a higher one does it the way the tasks meet: it
# posts a message to the higher one's task, calls a call-back the higher one
# registered at start-up, or calls a function declared in its own
# upcalls.h whose comment names the defining file.
SUBSYSTEMS = [
    # Call processing core: the CP task itself, its message routing, the
    # channel and network context and the shared radio state record it alone
    # writes. Needs only the foundation (radio hardware control). Every
    # subsystem above posts to the CP task or reads its state; the P25 link,
    # trunking and the IP stack run on the CP task and register their
    # handlers and channel users with it.
    "cp",
    # P25 air interface: P25 link control, the P25 packet data link and the
    # link diagnostics, on the CP task. Needs call processing only. Trunking
    # drives the link for its control and traffic channels.
    "p25",
    # P25 trunking: control channel hunt, registration, site events and
    # unit-to-unit services, on the CP task; needs call processing and the P25
    # link. The call services and the PERS hub subscribe to its event bus and
    # read its channel context and typed configuration lookups.
    "trunking",
    # Call and message services: the call request manager, the activity
    # arbiter and the session machines, hosted by the PERS task. Need call
    # processing, the P25 link and trunking; the PERS hub hands them their
    # messages, and the services above place calls and messages through them.
    "calls",
    # PERS task services: the PERS task, its pre-filter, hub and mode
    # handlers, the list service and the status fan-out. Needs the call
    # services it hosts. Every service above runs in (or posts to) the PERS
    # task: they register their handlers, listeners and device API hooks
    # with the hub, and post their work to it.
    "pers",
    # Packet data and networking: SNDCP contexts and the serial data port on
    # the PERS side, the IP stack and its sockets on the CP task. Needs call
    # processing, the P25 link and the PERS task; the services above open
    # sockets and data channels on it and get their results through the
    # socket call-backs they register.
    "packet_data",
    # Location and GPS: a PERS-hosted service; reports go out over the
    # sockets. Needs the drivers (the GPS link), the PERS task and packet data.
    "location",
    # Key management: a PERS-hosted service; key messages come over UDP.
    # Needs the PERS task and packet data.
    "keymgmt",
    # Device API: a PERS-hosted service of CoAP resources over UDP; the PERS
    # task shows it every message through the hooks it registers there. Needs
    # the PERS task and packet data; it reads the state of those below.
    "device_api",
    # Over-the-air programming: its file work runs on the FS_CLIENT task, its
    # bearers over UDP. Needs storage, the PERS task and packet data.
    "otap",
    # Serial command protocol: a PERS-hosted service on a data port that
    # places calls and messages. Needs the call services and the PERS task.
    "serial_cmd",
    # Test console: a PERS-hosted service; its sidata commands run on the
    # PERS task, its test-mode commands on the CP task. Needs the drivers up
    # to the PERS task.
    "test_console",
    # Bluetooth: runs in the Bluetooth stack's threads and posts to the
    # BLUETOOTH_MAIN and PERS tasks. Needs the core, the drivers (its UART)
    # and the PERS task.
    "Bluetooth",
    # MMI engine: the UILOW and UIMMI_ENGINE tasks. They turn keys into
    # requests to the PERS task and learn of changes through call-backs they
    # register with the services below; those call-backs run in the
    # service's task and only post to the UIMMI_ENGINE task, so no service
    # includes the engine.
    "mmi",
    # Screens and lists: the screens, popups, lists and status-bar icons the
    # engine's modes show, on the window system. Need the engine; only the
    # composition root is above them.
    "ui",
]
ROOT_FOLDER = "system"

RANK = {name: i for i, name in enumerate(FOUNDATION + [CATALOGUE] + SUBSYSTEMS)}
RANK[ROOT_FOLDER] = len(RANK)

# The firmware libraries of each folder (the build names them libkr_<lower
# case folder>.a) and, for the platform, the subfolders they are built from;
# its test kit is not firmware.
LIBRARIES = {folder: [folder.lower()] for folder in RANK}
LIBRARIES["platform"] = ["kernel", "platform"]
# The Bluetooth host stack (Bluetooth/host_stack/) is a library of its own.
LIBRARIES["Bluetooth"] = ["bluetooth", "bluetooth_host_stack"]
SKIPPED_SOURCES = {"platform": ["testkit"]}

PUBLIC_LIST = os.path.join("scripts", "layers_public.txt")
ALLOW_LIST = os.path.join("scripts", "layers_allow.txt")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".S")
INCLUDING_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")


# ---- Includes ---------------------------------------------------------------------

class Include:
    """One quoted include of a firmware file: the file, the line, the header
    as written and the file it resolves to (a path from the root: beside the
    including file first, else from the root; None when neither exists)."""

    def __init__(self, source, line, written, target):
        self.source = source
        self.line = line
        self.written = written
        self.target = target

    @property
    def header(self):
        return self.target or self.written

    @property
    def source_folder(self):
        return self.source.split("/")[0]

    @property
    def target_folder(self):
        return self.header.split("/")[0]


def firmware_files(root, folders, skip_unbuilt=False):
    """The source and header files of the folders, from the root, sorted;
    with skip_unbuilt, without the platform's test kit."""
    out = []
    for top in folders:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            rel = os.path.relpath(folder, base)
            if skip_unbuilt and rel.split(os.sep)[0] in SKIPPED_SOURCES.get(top, []):
                dirs[:] = []
                continue
            for name in sorted(files):
                if name.endswith(INCLUDING_SUFFIXES):
                    out.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return out


def read_includes(root, files):
    existing = set(files)
    out = []
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                written = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), written)).replace(os.sep, "/")
                target = beside if beside in existing else (written if written in existing else None)
                if target is None and os.path.isfile(os.path.join(root, written)):
                    target = written
                out.append(Include(rel, number, written, target))
    return out


def read_list(path):
    """(line number, fields) of each line of a list file that is not blank
    or a '#' comment; none when the file does not exist."""
    if not os.path.exists(path):
        return []
    out = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if text:
                out.append((number, text.split()))
    return out


def read_public(root):
    """The public headers of the subsystems, and the faults of the list."""
    name = PUBLIC_LIST.replace(os.sep, "/")
    public, faults = set(), []
    for number, fields in read_list(os.path.join(root, PUBLIC_LIST)):
        where = f"{name}:{number}"
        header = fields[0]
        if len(fields) != 1:
            faults.append(f"{where}: one header a line, not {' '.join(fields)}")
        elif header.split("/")[0] not in SUBSYSTEMS:
            faults.append(f"{where}: {header} is not in a subsystem folder")
        elif not os.path.isfile(os.path.join(root, header)):
            faults.append(f"{where}: {header} does not exist (moved or gone): update the line")
        elif header in public:
            faults.append(f"{where}: {header} is listed twice")
        public.add(header)
    return public, faults


def include_faults(includes, public):
    """{(file, header): [fault, ...]} of the include rules."""
    faults = collections.defaultdict(list)
    for inc in includes:
        top, target = inc.source_folder, inc.target_folder
        if top == ROOT_FOLDER or target not in RANK or target == top:
            continue
        where = f"{inc.source}:{inc.line}"
        if RANK[target] > RANK[top]:
            faults[(inc.source, inc.header)].append(f"{where}: {top}/ includes {inc.header} from a later layer")
        elif target in SUBSYSTEMS and inc.header not in public:
            faults[(inc.source, inc.header)].append(
                f"{where}: {top}/ includes {inc.header}, a header private to {target}/")
    return faults


def read_allow(root):
    """The allow-list: {(file, header): line} of include faults and
    {(folder, name): line} of symbols taken from a later layer ("folder/
    name" lines), and the faults of the list itself."""
    includes, symbols, faults = {}, {}, []
    name = ALLOW_LIST.replace(os.sep, "/")
    for number, fields in read_list(os.path.join(root, ALLOW_LIST)):
        if len(fields) != 2:
            faults.append(f"{name}:{number}: one \"file header\" or \"folder/ symbol\" pair a line, "
                          f"not {' '.join(fields)}")
            continue
        if fields[0].endswith("/"):
            table, key = symbols, (fields[0][:-1], fields[1])
        else:
            table, key = includes, tuple(fields)
        if key in table:
            faults.append(f"{name}:{number}: {' '.join(fields)} is listed twice")
        table[key] = number
    return includes, symbols, faults


def check_includes(root, allowed):
    folders = [f for f in RANK if f != ROOT_FOLDER]
    includes = read_includes(root, firmware_files(root, folders))
    public, faults = read_public(root)
    found = include_faults(includes, public)
    name = ALLOW_LIST.replace(os.sep, "/")
    for (source, header), number in allowed.items():
        if (source, header) not in found:
            faults.append(f"{name}:{number}: {source} no longer makes a fault including {header} "
                          f"(moved or gone): drop the line")
    for key in found:
        if key not in allowed:
            faults += found[key]
    return faults, list(found)


# ---- Message ids ------------------------------------------------------------------

CATALOGUE_ID = re.compile(r"^\s*constexpr\s+uint16_t\s+(MSG_ID_\w+)\s*=\s*0x([0-9A-Fa-f]{4})\s*;")
LITERAL_ID = re.compile(r"\b0x([0-9A-Fa-f]{4})\b")
# Where a literal id makes a message: a case label, an argument of a
# sys_Send*/sys_Post* call, a stored id, a constant of its own.
ID_PLACES = [
    re.compile(r"\bcase\s+(0x[0-9A-Fa-f]{4})\s*:"),
    re.compile(r"\bsys_(?:Send|Post)\w*\s*\((.*)"),
    re.compile(r"(?:->|\.)\s*id\s*=\s*(0x[0-9A-Fa-f]{4})\b"),
    re.compile(r"\bconstexpr\s+(?:uint16_t|uint32_t|int|unsigned)\s+\w+\s*=\s*(0x[0-9A-Fa-f]{4})\s*;"),
]


def catalogue_ids(root):
    """{id: (name, header)} of the ids the catalogue headers name."""
    out = {}
    for rel in firmware_files(root, [CATALOGUE]):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = CATALOGUE_ID.match(line)
                if m:
                    out[int(m.group(2), 16)] = (m.group(1), rel)
    return out


def strip_comment(line):
    return line.split("//", 1)[0]


def check_message_ids(root):
    """Faults of catalogued ids written as literals where they make a
    message (firmware folders and sim/, the catalogue itself aside)."""
    ids = catalogue_ids(root)
    if not ids:
        return []
    folders = [f for f in RANK if f not in (CATALOGUE,)] + ["sim"]
    faults = []
    for rel in firmware_files(root, folders, skip_unbuilt=True):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                code = strip_comment(line)
                if "0x" not in code:
                    continue
                seen = set()
                for place in ID_PLACES:
                    for m in place.finditer(code):
                        for lit in LITERAL_ID.finditer(m.group(1)):
                            value = int(lit.group(1), 16)
                            if value in ids and value not in seen:
                                seen.add(value)
                                name, header = ids[value]
                                faults.append(f"{rel}:{number}: 0x{value:04X} is {name} ({header}): use its name")
    return faults


# ---- The measure ------------------------------------------------------------------

def module_of(path):
    """A module: a header and its source, named by their common stem."""
    return os.path.splitext(path)[0]


def circles(files, includes):
    """The strongly connected sets of modules of the include graph with more
    than one module, largest first (then by name)."""
    edges = collections.defaultdict(set)
    for inc in includes:
        if inc.target in files and module_of(inc.source) != module_of(inc.target):
            edges[module_of(inc.source)].add(module_of(inc.target))
    nodes = sorted({module_of(f) for f in files})
    # Tarjan's algorithm, iterative: the graph is deep enough to overflow
    # Python's recursion limit.
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    found.append(sorted(members))
    return sorted(found, key=lambda c: (-len(c), c))


def graph(root):
    """The measure of the include graph, as lines of text."""
    files = firmware_files(root, list(RANK), skip_unbuilt=True)
    includes = [i for i in read_includes(root, files) if i.target]
    arrows = collections.defaultdict(list)
    for inc in includes:
        if inc.source_folder != inc.target_folder and inc.target_folder in RANK:
            arrows[(inc.source_folder, inc.target_folder)].append(inc)

    def order(pair):
        return RANK[pair[0]], RANK[pair[1]]

    up = {pair: lines for pair, lines in arrows.items()
          if pair[0] != ROOT_FOLDER and RANK[pair[1]] > RANK[pair[0]]}
    up_lines = sum(len(lines) for lines in up.values())
    up_files = len({inc.source for lines in up.values() for inc in lines})
    both = sum(1 for (a, b) in arrows if (b, a) in arrows and RANK[a] < RANK[b])
    found = circles(set(files), includes)
    spanning = [c for c in found if len({m.split("/")[0] for m in c}) > 1]
    by_module = collections.defaultdict(list)
    for f in files:
        by_module[module_of(f)].append(f)

    out = ["Figures:",
           f"  {len(arrows)} arrows between folders, {both} pairs of folders including each other both ways",
           f"  {len(up)} arrows up against the order, carried by {up_lines} include lines in {up_files} files",
           f"  {len(found)} include circles of modules, {len(spanning)} of them spanning folders"]
    if found:
        largest = found[0]
        folders = collections.Counter(m.split("/")[0] for m in largest)
        out.append(f"  the largest: {len(largest)} modules ({sum(len(by_module[m]) for m in largest)} files) "
                   f"in {len(folders)} folders")
    out += ["", "Arrows up against the order, most lines first:"]
    for pair in sorted(up, key=lambda p: (-len(up[p]), order(p))):
        lines = up[pair]
        out.append(f"  {pair[0]} -> {pair[1]}: {len(lines)} lines in {len({i.source for i in lines})} files")
    out += ["", "Folder arrows in the order, with the include lines behind each:"]
    for pair in sorted(arrows, key=order):
        lines = arrows[pair]
        mark = " (up)" if pair in up else ""
        out.append(f"  {pair[0]} -> {pair[1]}{mark}: {len(lines)} lines")
        out += [f"    {i.source}:{i.line} {i.target}" for i in lines]
    out += ["", "Include circles of modules, largest first:"]
    for number, members in enumerate(found, 1):
        folders = collections.Counter(m.split("/")[0] for m in members)
        spread = ", ".join(f"{f} {n}" for f, n in sorted(folders.items(), key=lambda x: (-x[1], RANK[x[0]])))
        out.append(f"  circle {number}: {len(members)} modules ({sum(len(by_module[m]) for m in members)} files): "
                   f"{spread}")
        out += [f"    {f}" for m in members for f in by_module[m]]
    return out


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

def check_symbols(root, build, nm, allowed):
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
    layered = [f for f in RANK if f != ROOT_FOLDER]
    for folder in layered:
        path = os.path.join(root, folder, "upcalls.h")
        declared[folder] = upcall_declarations(path) if os.path.exists(path) else []

    # Every upward symbol is declared in the folder's upcalls header (or,
    # while it is being worked off, held by the allow-list).
    seen = set()
    taken = set()
    for s in symbols:
        if s.defined or s.folder == ROOT_FOLDER:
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
        taken.add((s.folder, s.name))
        if (s.folder, s.name) in allowed:
            continue
        where, line = sources.locate(s, definition=False)
        above = sorted({o.folder for o in owners}, key=lambda f: RANK[f])[0]
        faults.append(f"{where}:{line}: {s.folder}/ takes {s.demangled} from {above}/ "
                      f"without declaring it in {s.folder}/upcalls.h")

    name = ALLOW_LIST.replace(os.sep, "/")
    for (folder, symbol), number in allowed.items():
        if (folder, symbol) not in taken:
            faults.append(f"{name}:{number}: {folder}/ no longer takes {symbol} from a later layer "
                          f"undeclared (gone or declared): drop the line")
    findings = sorted(taken, key=lambda t: (RANK[t[0]], t[1]))

    # Every declaration is one the folder uses, and names the file that
    # defines it.
    for folder in layered:
        users = [f for f in sources.files(folder) if not f.endswith("/upcalls.h")]
        for name, line, _ in declared[folder]:
            pattern = re.compile(r"\b" + re.escape(name) + r"\b")
            if not any(sources.first_line(f, pattern) for f in users):
                faults.append(f"{folder}/upcalls.h:{line}: {name} is declared for {folder}/, which does not use it")
    for folder in layered:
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
    return faults, findings


def main():
    parser = argparse.ArgumentParser(description="The layer order of the firmware folders.")
    parser.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--libs", help="build folder with the folder libraries: also check their symbols")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--graph", action="store_true", help="print the include graph's measure instead")
    parser.add_argument("--findings", action="store_true",
                        help="print every include (and with --libs symbol) fault as an allow-list line, "
                             "allow-listed or not, instead")
    args = parser.parse_args()
    if args.graph:
        print("\n".join(graph(args.root)))
        return 0
    includes, symbols, faults = read_allow(args.root)
    found, findings = check_includes(args.root, includes)
    faults += found
    faults += check_message_ids(args.root)
    lines = [f"{source} {header}" for source, header in findings]
    if args.libs:
        found, findings = check_symbols(args.root, args.libs, args.nm, symbols)
        faults += found
        lines += [f"{folder}/ {name}" for folder, name in findings]
    if args.findings:
        print("\n".join(lines))
        return 0
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
