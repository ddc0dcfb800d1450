#!/usr/bin/env python3
"""Lists the module interface functions and task messages nothing in the
firmware uses, and checks that each is on the allow-list.

Firmware is every .cpp and .h file outside tests/, fuzz/, sim/, tools/,
bench/, third_party/ and platform/ (the files interface_functions.py reads);
a checkout's tracked files, else every file under --root.

Call-ins. Every name of scripts/interface_functions.txt with a body of its
own (a plain line), and every `other` of a 'name = other' line, must have a
firmware reference: an occurrence, comments and string literals aside, that
is not its declaration or its definition. A call is a reference, and so is
the name taken as a value: a table row, a call-back installed, a posted
function, an operations table filled with it. A declaration or definition is
the name preceded by a type (a word other than return, else, case, do,
throw, or a type ending in '*', '&' or a template's closing '>') and
followed by its parameter
list. A finding is printed as "test-only" when tests/ or fuzz/ name it, else
"no caller".

Messages. scripts/task_messages.txt lists the inter-task messages, one a
line: "0xNNNN sending-folder handling-folder" (a folder such as calls/ or
pers/core, matching the files under it). For each id the check wants:
  - a post in the sending folder: an occurrence of the id (the literal, or
    a constant defined as it with 'NAME = 0xNNNN' in a constexpr or an enum,
    or as such a constant, 'NAME = OTHER'; a constant is an upper-case name
    with an underscore, MSG_X, or a kName)
    that is none of the handler forms below and not the constant's own
    definition; a post helper (sys_SendEvent, sys_SendWord, sys_SendCopy,
    sys_SendMessage, a message head {size, ID, kind}, a wrapper taking the
    id) is such an occurrence, and so is an entry of an array of ids
    ('constexpr uint16_t kIds[] = {A, B};', posted by index or by a loop)
    or of the brace list a loop walks ('for (uint16_t id : {A, B})');
  - a handler in the handling folder: a dispatch row '{ID, ...}' (the id
    first in the brace list of a record, not of an array of integers), a
    'case ID:' label, or a comparison 'id == ID'.
    A row whose handler (the function it names, or the one function its
    lambda calls) does nothing, or nothing but Record(...), Drop(...) and
    counters stepped, is not a handler: it drops the message.
Computed ids: 'NAME + 2' (NAME a constant, not a term of a longer sum or
difference) is the id two past NAME's, in any of the forms above; 'NAME + n'
with n computed at run time posts NAME's id and each id a handler or a row
takes as 'NAME + k' (the event run 'case EVT_0 + 1:', 'case EVT_0 + 2:').
A range test ('id >= FIRST && id <= LAST') is neither a post nor a handler.
A function of the message catalogue (messages/*.h, inline) that builds a
message's head with an id ('msg_XPut(m, ...)') posts that id from every file
that calls it.
It also lists ids a dispatch row routes that no firmware code posts.

The scan reads each firmware file once, as bytes, and costs a fraction of a
second: its patterns start from a byte the regex engine can skip to.

Allow-list, scripts/wiring_allow.txt: "name-or-id reason" a line, '#'
comments. The check fails on an unlisted finding and on an allow-list line
whose name or id is no longer a finding (wired, or gone). A reason is of one
of the kinds the list's head names: "outside: <who>", "no caller: <why>",
"not wired: <where>", or "<short name>: <what>" for other work in progress
(a lower-case name of words); anything else fails, as does a reason that
cites a document instead of saying why in the project's own words.

  wiring.py [--root DIR] [--findings]

--findings prints every finding, allow-listed or not.
"""
import argparse
import gc
import os
import re
import subprocess
import sys
from pathlib import Path

SKIPPED = {"tests", "fuzz", "sim", "tools", "bench", "third_party", "platform"}
TESTS = {"tests", "fuzz"}
NAME = re.compile(r"\b[a-z][a-z0-9]*_[A-Za-z]\w*\b")
NOISE = re.compile(rb'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
BUILTIN_TYPES = {"void", "char", "bool", "int", "short", "long", "unsigned", "signed", "float", "double", "auto",
                 "const"}
NOT_TYPES = {"return", "else", "case", "do", "throw", "co_return", "delete", "new", "not", "and", "or", "sizeof"}
HEX = r"0[xX]([0-9A-Fa-f]{4})[uU]?\b"
# A function definition starting a line: its name, then its parameter list
# and the opening brace.
DEFINITION = re.compile(r"^[A-Za-z][\w:<>,*& ]*?\b([A-Za-z_]\w*)\(((?:[^;{}()]|\([^()]*\))*)\)\s*"
                        r"(?:const\s*)?(?:noexcept\s*)?\{", re.M)
ROW_MACRO = re.compile(r"\b[A-Z][A-Z0-9]*_(?:ROUTE|MSG|BODY|ROW)\s*\($")
SENDERS = {b"sys_SendEvent", b"sys_SendWord", b"sys_SendMessage", b"sys_TrySendMessage"}
SEND_TAIL = re.compile(rb"\s*\(\s*\w+\s*,\s*(0[xX][0-9A-Fa-f]{4}|\w+)\b")
# The scan reads bytes, and each of its patterns starts with a literal byte
# (an underscore, 'k', '0') so the regex engine skips to the candidates
# instead of trying every position of 12 MB of source. An interface name or
# an upper-case constant is found from its first underscore, its head (1 to
# 9, or 1 to 14 characters) matched behind it; the empty group in front of
# each head marks where the name starts.
NAMED = re.compile(rb"_(?:" + b"|".join(rb"(?<=[^\w]()[a-z][a-z0-9]{%d}_)" % n for n in range(9)) +
                   rb")[A-Za-z]\w*")
UPPER = re.compile(rb"_(?:" + b"|".join(rb"(?<=[^\w]()[A-Z][A-Z0-9]{%d}_)" % n for n in range(14)) +
                   rb")[A-Z0-9_]*(?!\w)")
K_CONSTANT = re.compile(rb"k(?<=[^\w]k)[A-Z]\w*")
HEX_LITERAL = re.compile(rb"0[xX]([0-9A-Fa-f]{4})[uU]?\b")
# What follows a constant's name where it is defined: '= 0xNNNN', or '= OTHER'
# then ',' or ';'.
DEFINED_AS = re.compile(rb"\s*=\s*(?:0[xX]([0-9A-Fa-f]{4})[uU]?\b|([A-Z][A-Z0-9_]+|k[A-Z]\w*)\s*[,;])")
DEFINE = re.compile(rb"#define\s+([A-Z][A-Z0-9_]+)\s+0[xX]([0-9A-Fa-f]{4})[uU]?\b")
# An id computed from a constant: 'NAME + 2' (group 1) or 'NAME + n'.
PLUS = re.compile(r"\s*\+\s*(?:(0[xX][0-9A-Fa-f]+|\d+)[uU]?\b|[A-Za-z_])(?!\s*[*/])")
# The message catalogue's headers (one per receiving task) and the inline
# function around a head built there.
CATALOGUE = "messages/"
CATALOGUE_PUT = re.compile(r"\binline\s+[\w:<>*& ]*?\b([a-z][a-z0-9]*_[A-Za-z]\w*)\s*\(")
# A term of a longer sum or difference ('LAST - FIRST + 1'): not an id.
ARITHMETIC_BEFORE = re.compile(r"(?<![-+])[-+*/%]\s*$")
# A range test around an id: 'id <= LAST', 'FIRST <= id', an operator with
# a space before it (not a template's 'Fn<0x1867>', nor '->' or '<<').
RELATION_BEFORE = re.compile(r"[\s)\]][<>]=?$")
RELATION_AFTER = re.compile(r"\s+[<>](?:=|(?![<>]))")
# The declarator in front of an array of integers' brace list.
ID_ARRAY = re.compile(r"\b(?:u?int(?:8|16|32|64)_t|int|unsigned|short|long)\s+(?:const\s+)?(\w+)\s*\[[^\]]*\]"
                      r"\s*=?\s*$")
# The head of a loop over a brace list of its own.
LOOP_LIST = re.compile(r"\bfor\s*\([^;{}]*:\s*$")
# What a dropping handler's statements may be: a record or drop call, or a
# counter stepped.
DROP_CALLS = {"Record", "Drop"}
DROP_STATEMENT = re.compile(r"(?:Record|Drop)\s*\(.*\)|\+\+\s*[\w.\[\]]+|[\w.\[\]]+\s*\+\+", re.S)


def files(root):
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "*.cpp", "*.h"], capture_output=True,
                            text=True, check=False).stdout.split()
    if not listed:
        listed = [str(p.relative_to(root)) for p in root.rglob("*") if p.suffix in (".cpp", ".h")]
    return listed


def read(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        return os.read(fd, os.fstat(fd).st_size)
    finally:
        os.close(fd)


def strip(text):
    """Comments and string literals blanked to one space each, behind a
    newline (so a name at the very start has a non-word byte before it)."""
    return b"\n" + NOISE.sub(b" ", text)


def closes_template(text, j):
    """True when the '>' at text[j] closes a template argument list of a type
    (`Queue<Job> name(`), not a comparison (`v > name(`) or an arrow: the '<'
    it balances lies on the same line, within the statement, right after a
    name."""
    depth = 0
    k = j
    while k >= 0 and text[k] not in "\n;{}()":
        if text[k] == ">" and (k == 0 or text[k - 1] != "-"):
            depth += 1
        elif text[k] == "<":
            depth -= 1
            if depth == 0:
                return k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_")
        k -= 1
    return False


def is_declaration(text, start, end):
    """True when the name at text[start:end] is declared or defined there."""
    i = end
    while i < len(text) and text[i] in " \t\n":
        i += 1
    if i >= len(text) or text[i] != "(":
        return False
    j = start - 1
    while j >= 0 and text[j] in " \t\n":
        j -= 1
    while j >= 1 and text[j] == ":" and text[j - 1] == ":":  # a qualified name: Class::name
        j -= 2
        while j >= 0 and (text[j].isalnum() or text[j] == "_"):
            j -= 1
        while j >= 0 and text[j] in " \t\n":
            j -= 1
    if j < 0:
        return False
    c = text[j]
    if c in "*&":
        if j >= 1 and text[j - 1] == c:  # && or a pointer to a pointer
            if c == "&":
                return False
        while j >= 0 and text[j] in "*& \t\n":
            j -= 1
        if j >= 0 and text[j] == ">":
            return True
        k = j
        while k >= 0 and (text[k].isalnum() or text[k] == "_"):
            k -= 1
        word = text[k + 1:j + 1]
        return bool(word) and (word[0].isupper() or word in BUILTIN_TYPES or word.endswith("_t"))
    if c == ">":
        return closes_template(text, j)
    if c.isalnum() or c == "_":
        k = j
        while k >= 0 and (text[k].isalnum() or text[k] == "_"):
            k -= 1
        return text[k + 1:j + 1] not in NOT_TYPES
    return False


def read_interface_list(path):
    wanted = set()
    for raw in path.read_text().splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"(\S+)(?:\s*=\s*(\S+)|\s*(!)\s*.+|\s*:\s*message)?", line)
        if not m or m.group(3) or ":" in line:
            continue
        wanted.add(m.group(2) or m.group(1))
    return wanted


def read_messages(path):
    """[(line number, id, sending folder, handling folder)] and errors."""
    rows, errors = [], []
    if not path.exists():
        return rows, errors
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"0x([0-9A-Fa-f]{4})\s+(\S+)\s+(\S+)", line)
        if not m:
            errors.append(f"{path.name}:{number}: expected '0xNNNN sending-folder handling-folder': {raw}")
            continue
        rows.append((number, int(m.group(1), 16), m.group(2).rstrip("/"), m.group(3).rstrip("/")))
    return rows, errors


# The reason kinds of an allow-list line; a work-in-progress name is a few
# lower-case words ("session slots", "keys, knob and lock").
REASON = re.compile(r"(outside|no caller|not wired|[a-z][a-z ,'-]{2,40}): \S")
# A numbered section reference ("12.116") is a citation, not a reason.
CITES_A_DOCUMENT = re.compile(r"\b\d{1,2}\.\d{3}\b")


def read_allow(path):
    allowed, errors = {}, []
    if not path.exists():
        return allowed, errors
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].strip() if raw.lstrip().startswith("#") else raw.strip()
        if not line:
            continue
        parts = line.split(None, 1)
        if len(parts) < 2:
            errors.append(f"{path.name}:{number}: expected 'name-or-id reason': {raw}")
            continue
        key = parts[0]
        if not REASON.match(parts[1]):
            errors.append(f"{path.name}:{number}: {key}: a reason is 'outside: ', 'no caller: ', 'not wired: ' "
                          f"or '<work in progress>: ': {parts[1]}")
        elif CITES_A_DOCUMENT.search(parts[1]):
            errors.append(f"{path.name}:{number}: {key}: the reason cites a document: {parts[1]}")
        if re.fullmatch(r"0[xX][0-9A-Fa-f]{4}", key):
            key = f"0x{int(key, 16):04X}"
        if key in allowed:
            errors.append(f"{path.name}:{number}: {key} is listed twice")
        allowed[key] = number
    return allowed, errors


def under(rel, folder):
    return rel == folder or rel.startswith(folder + "/")


class Scan:
    """What one pass over the firmware's stripped text finds."""

    def __init__(self):
        self.texts = {}  # file -> its bytes, comments and strings blanked
        self.referenced = set()  # interface names with a firmware reference
        self.naming = {}  # interface-style name -> the files naming it
        self.tokens = {}  # file -> [(start, end, hex value, or None for a constant)]
        self.constants = []  # (file, name, hex value or None, other name or None)
        self.sent = []  # (file, id literal or constant name) of post helpers


def scan(root, rels, wanted):
    found = Scan()
    pending = {name.encode() for name in wanted}  # not yet seen referenced
    for rel in rels:
        text = strip(read(root / rel))
        found.texts[rel] = text
        spans = [(m.start(m.lastindex), m.end()) for m in NAMED.finditer(text)]
        words = [text[start:end] for start, end in spans]
        for word in set(words):
            naming = found.naming.get(word)
            if naming is None:
                found.naming[word] = [rel]
            else:
                naming.append(rel)
        for i in [i for i, word in enumerate(words) if word in pending or word in SENDERS]:
            word = words[i]
            start, end = spans[i]
            if word in pending:
                window = max(0, start - 400)
                if not is_declaration(text[window:end + 200].decode("latin-1"), start - window, end - window):
                    pending.discard(word)
                    found.referenced.add(word.decode())
            if word in SENDERS:
                tail = SEND_TAIL.match(text, end)
                if tail:
                    found.sent.append((rel, tail.group(1).decode()))
        # Constants: (start, end, None); hex literals: (start, end, value).
        tokens = [(m.start(m.lastindex), m.end(), None) for m in UPPER.finditer(text)]
        tokens += [(*m.span(), None) for m in K_CONSTANT.finditer(text)]
        for start, end, _ in tokens:
            if b"=" in text[end:end + 3]:
                tail = DEFINED_AS.match(text, end)
                if tail:
                    found.constants.append((rel, text[start:end].decode(),
                                            int(tail.group(1), 16) if tail.group(1) else None,
                                            tail.group(2).decode() if tail.group(2) else None))
        tokens += [(*m.span(), int(m.group(1), 16)) for m in HEX_LITERAL.finditer(text)]
        if b"#define" in text:
            for m in DEFINE.finditer(text):
                found.constants.append((rel, m.group(1).decode(), int(m.group(2), 16), None))
        found.tokens[rel] = tokens
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent)
    parser.add_argument("--findings", action="store_true")
    args = parser.parse_args()
    gc.disable()  # the scan builds many small objects and frees none: no cycles to collect
    root = args.root.resolve()
    wanted = read_interface_list(root / "scripts" / "interface_functions.txt")
    messages, errors = read_messages(root / "scripts" / "task_messages.txt")
    allowed, allow_errors = read_allow(root / "scripts" / "wiring_allow.txt")
    errors += allow_errors

    rels, tests = [], []
    for rel in files(root):
        top = rel.split("/")[0]
        if top in TESTS:
            tests.append(rel)
        elif top not in SKIPPED:
            rels.append(rel)
    found = scan(root, rels, wanted)
    findings = {name: None for name in sorted(wanted - found.referenced)}
    if messages or any(re.fullmatch(r"0x[0-9A-F]{4}", k) for k in allowed):
        check_messages(found, messages, findings)

    unlisted = [k for k in findings if k not in allowed]
    stale = [(n, k) for k, n in allowed.items() if k not in findings]
    shown = findings if args.findings else unlisted
    if any(findings[k] is None for k in shown):
        # Which call-ins the tests name matters only for the lines printed.
        test_names = set()
        for rel in tests:
            test_names.update(NAME.findall(read(root / rel).decode("latin-1")))
        for key in shown:
            if findings[key] is None:
                findings[key] = "test-only" if key in test_names else "no caller"
    for line in errors:
        print(line)
    for key in shown:
        print(f"{key}: {findings[key]}" + ("" if key in unlisted else " (allow-listed)"))
    for number, key in sorted(stale):
        print(f"wiring_allow.txt:{number}: {key} is no longer a finding (wired or gone): drop the line")
    print(f"wiring: {len(wanted)} call-ins, {len(messages)} messages, {len(findings)} findings, "
          f"{len(unlisted)} not allow-listed, {len(stale)} stale allow-list lines")
    return 1 if unlisted or stale or errors else 0


def check_messages(found, messages, findings):
    firmware = found.texts
    decoded = {}

    def text_of(rel):
        if rel not in decoded:
            decoded[rel] = found.texts[rel].decode("latin-1")
        return decoded[rel]

    # Constants: an upper-case name is one for the whole firmware (unless two
    # files give it different values), a kName one for its own file.
    local, shared, clash = {}, {}, set()
    aliases = []
    for rel, name, value, other in found.constants:
        if value is None:
            aliases.append((rel, name, other))
        elif name.startswith("k"):
            local.setdefault(rel, {})[name] = value
        elif shared.setdefault(name, value) != value:
            clash.add(name)
    for name in clash:
        del shared[name]
    # A constant defined as another ('CP_ANSWER_DONE = PERS_ANSWER_DONE_A')
    # takes its value; a chain resolves in as many passes as it is long.
    for _ in range(4):
        for rel, name, other in aliases:
            mine = local.get(rel, {})
            value = mine.get(other, shared.get(other))
            if value is None:
                continue
            if name.startswith("k"):
                local.setdefault(rel, {})[name] = value
            elif name not in clash:
                shared[name] = value
    handlers, posts, routed = {}, {}, {}
    bodies = {}  # function -> the calls of its body, filled for the names rows give
    rows = []
    catalogue_puts = {}  # a catalogue function building a head -> the ids it builds
    offsets = {}  # id constant's value -> k of each 'NAME + k' a handler or a row takes
    families = {}  # id constant's value -> the files posting 'NAME + n', n computed
    for rel, tokens in found.tokens.items():
        text = None
        mine = local.get(rel, {})
        for start, end, value in tokens:
            constant = value is None
            if value is None:
                word = found.texts[rel][start:end].decode()
                value = mine.get(word)
                if value is None:
                    value = shared.get(word)
                    if value is None:
                        continue
            if text is None:
                text = text_of(rel)
            computed, offset = False, None
            if constant and not ARITHMETIC_BEFORE.search(text, max(0, start - 4), start):
                plus = PLUS.match(text, end)
                if plus:
                    if plus.group(1):  # NAME + 2: the id two past NAME's
                        offset = (value, int(plus.group(1), 0))
                        value += offset[1]
                    else:  # NAME + n: an id computed at run time
                        computed = True
                    end = plus.end()
            before = text[max(0, start - 60):start].rstrip()
            after = text[end:end + 8].lstrip()
            if after[:1] == "=" and after[1:2] != "=" or before.endswith("=") and not before.endswith(("==", "!=")) \
                    and re.search(r"(\b[A-Z][A-Z0-9_]+|\bk[A-Z]\w*)\s*=$", before) or \
                    "#define" in before and re.search(r"#define\s+\w+$", before):
                continue  # a constant's own definition
            if RELATION_BEFORE.search(before) or RELATION_AFTER.match(text, end):
                continue  # a range test ('id <= LAST'): neither a post nor a handler
            if after[:1] in ",}" and before.endswith(("{", ",")):
                if id_table(text, start):
                    # An entry of an array of ids ('kIds[] = {A, B}', posted
                    # by index or by a loop): an occurrence, not a row.
                    posts.setdefault(value, []).append(rel)
                    continue
            if computed:
                if not before.endswith(("case", "==", "!=")) and not after.startswith(("==", "!=")):
                    families.setdefault(value, []).append(rel)
                continue
            if after[:1] == "," and before.endswith("{"):
                rows.append((value, rel, row_handler(text, end)))
            elif after[:1] == "," and before.endswith("(") and ROW_MACRO.search(before):
                name = NAME.search(text, end, end + 120)
                rows.append((value, rel, name.group(0) if name else None))
            elif before.endswith(("case", "==", "!=")) or after.startswith(("==", "!=")):
                handlers.setdefault(value, []).append(rel)
            else:
                posts.setdefault(value, []).append(rel)
                if rel.startswith(CATALOGUE):
                    put = CATALOGUE_PUT.findall(text, max(0, start - 2000), start)
                    if put:
                        catalogue_puts.setdefault(put[-1], set()).add(value)
                continue
            if offset:  # a handler or a row takes 'NAME + 2': one of NAME's computed ids
                offsets.setdefault(offset[0], set()).add(offset[1])
    # A row's handler is defined in the table's own file, else in a file that
    # names it (an interface function).
    for _, rel, handler in rows:
        if handler and handler not in bodies:
            others = [r for r in found.naming.get(handler.encode(), []) if r != rel]
            for where in [rel] + others:
                body = definition(text_of(where), handler)
                if body is not None:
                    bodies[handler] = (where, drops(body))
                    break
    # A catalogue function that builds a message's head posts it for each
    # file that calls it.
    for put, values in catalogue_puts.items():
        for rel in found.naming.get(put.encode(), []):
            if not rel.startswith(CATALOGUE):
                for value in values:
                    posts.setdefault(value, []).append(rel)
    # 'NAME + n' posts NAME's id and each a handler or a row takes as 'NAME + k'.
    for value, rels in families.items():
        for ident in [value] + [value + k for k in offsets.get(value, ())]:
            posts.setdefault(ident, []).extend(rels)
    for value, rel, handler in rows:
        where, dropping = bodies.get(handler, (None, False))
        routed.setdefault(value, []).extend([rel] + ([where] if where else []))
        if not dropping:
            handlers.setdefault(value, []).extend([rel] + ([where] if where else []))
    sent = {}  # ids a post helper names: sys_SendEvent(task, ID, ...) and its kin
    for rel, word in found.sent:
        mine = local.get(rel, {})
        value = int(word, 16) if word.lower().startswith("0x") else mine.get(word, shared.get(word))
        if value is not None:
            sent.setdefault(value, []).append(rel)
    listed = set()
    for _, ident, sender, handler in messages:
        key = f"0x{ident:04X}"
        listed.add(ident)
        if not any(under(r, sender) for r in posts.get(ident, [])):
            findings[key] = f"not posted by {sender}"
        elif not any(under(r, handler) for r in handlers.get(ident, [])):
            dropped = any(under(r, handler) for r in routed.get(ident, []))
            findings[key] = f"dropped by {handler}" if dropped else f"not handled by {handler}"
    for ident in sorted(routed):
        if ident not in listed and ident not in posts:
            findings[f"0x{ident:04X}"] = "routed, never posted"
    for ident in sorted(sent):
        if ident not in listed and ident not in handlers and ident not in routed:
            findings[f"0x{ident:04X}"] = "posted, never routed"


def id_table(text, at):
    """The name of the array of integers whose brace list holds the entry at
    text[at] directly ('constexpr uint16_t kIds[] = {A, B};'), "for" for the
    list a loop walks ('for (uint16_t id : {A, B})'), or None (a row of a
    table of records, a call's argument)."""
    brace = text.rfind("{", max(0, at - 4000), at)
    if brace == -1:
        return None
    inside = text[brace + 1:at]
    if "}" in inside or inside.count("(") != inside.count(")") or inside.count("[") != inside.count("]"):
        return None
    m = ID_ARRAY.search(text, max(0, brace - 160), brace)
    if m:
        return m.group(1)
    return "for" if LOOP_LIST.search(text, max(0, brace - 160), brace) else None


def definition(text, function):
    """The body of the first definition of function in text, or None."""
    at = text.find(function)
    while at != -1:
        m = DEFINITION.match(text, text.rfind("\n", 0, at) + 1)
        if m and m.group(1) == function:
            return block(text, m.end() - 1)
        at = text.find(function, at + len(function))
    return None


def row_handler(text, at):
    """The function a dispatch row names, or the one its lambda calls."""
    end = text.find("}", at)
    nest = text.find("{", at)
    if nest != -1 and nest < end:  # a lambda body
        close, depth, i = nest, 1, nest + 1
        while i < len(text) and depth:
            depth += (text[i] == "{") - (text[i] == "}")
            i += 1
        calls = [c for c in re.findall(r"\b([A-Za-z_]\w*)\s*\(", text[close:i]) if c not in DROP_CALLS]
        return calls[0] if len(calls) == 1 else None
    names = re.findall(r"\b[A-Za-z_]\w*\b", text[at:end])
    return names[-1] if names else None


def block(text, at):
    """The inside of the brace block opening at text[at]."""
    i, depth = at + 1, 1
    while i < len(text) and depth:
        depth += (text[i] == "{") - (text[i] == "}")
        i += 1
    return text[at + 1:i - 1]


def drops(body):
    """True for a body that does nothing, or only records, drops and counts."""
    for statement in body.split(";"):
        statement = statement.strip()
        if not statement or DROP_STATEMENT.fullmatch(statement):
            continue
        return False
    return True


if __name__ == "__main__":
    sys.exit(main())
