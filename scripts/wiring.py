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
throw, or a type ending in '*', '&' or '>') and followed by its parameter
list. A finding is printed as "test-only" when tests/ or fuzz/ name it, else
"no caller".

Messages. scripts/task_messages.txt lists the inter-task messages, one a
line: "0xNNNN sending-folder handling-folder" (a folder such as calls/ or
pers/core, matching the files under it). For each id the check wants:
  - a post in the sending folder: an occurrence of the id (the literal, or
    a constant defined as it with 'NAME = 0xNNNN' in a constexpr or an enum,
    or as such a constant, 'NAME = OTHER')
    that is none of the handler forms below and not the constant's own
    definition; a post helper (sys_SendEvent, sys_SendWord, sys_SendCopy,
    sys_SendMessage, a message head {size, ID, kind}, a wrapper taking the
    id) is such an occurrence;
  - a handler in the handling folder: a dispatch row '{ID, ...}' (the id
    first in a brace list), a 'case ID:' label, or a comparison 'id == ID'.
    A row whose handler (the function it names, or the one function its
    lambda calls) does nothing, or nothing but Record(...), Drop(...) and
    counters stepped, is not a handler: it drops the message.
It also lists ids a dispatch row routes that no firmware code posts.

Allow-list, scripts/wiring_allow.txt: "name-or-id reason" a line, '#'
comments. The check fails on an unlisted finding and on an allow-list line
whose name or id is no longer a finding (wired, or gone).

  wiring.py [--root DIR] [--findings]

--findings prints every finding, allow-listed or not.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

SKIPPED = {"tests", "fuzz", "sim", "tools", "bench", "third_party", "platform"}
TESTS = {"tests", "fuzz"}
NAME = re.compile(r"\b[a-z][a-z0-9]*_[A-Z]\w*\b")
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
BUILTIN_TYPES = {"void", "char", "bool", "int", "short", "long", "unsigned", "signed", "float", "double", "auto",
                 "const"}
NOT_TYPES = {"return", "else", "case", "do", "throw", "co_return", "delete", "new", "not", "and", "or", "sizeof"}
HEX = r"0[xX]([0-9A-Fa-f]{4})[uU]?\b"
CONSTANT = re.compile(r"\b([A-Z][A-Z0-9_]+|k[A-Z]\w*)\s*=\s*" + HEX + r"|#define\s+([A-Z][A-Z0-9_]+)\s+" + HEX)
ALIAS = re.compile(r"\b([A-Z][A-Z0-9_]+|k[A-Z]\w*)\s*=\s*([A-Z][A-Z0-9_]+|k[A-Z]\w*)\s*[,;]")
# A function definition starting a line: its name, then its parameter list
# and the opening brace.
DEFINITION = re.compile(r"^[A-Za-z][\w:<>,*& ]*?\b([A-Za-z_]\w*)\(((?:[^;{}()]|\([^()]*\))*)\)\s*"
                        r"(?:const\s*)?(?:noexcept\s*)?\{", re.M)
ROW_MACRO = re.compile(r"\b[A-Z][A-Z0-9]*_(?:ROUTE|MSG|BODY|ROW)\s*\($")
SEND = re.compile(r"\bsys_(?:SendEvent|SendWord|SendMessage|TrySendMessage)\s*\(\s*\w+\s*,\s*(0[xX][0-9A-Fa-f]{4}|\w+)\b")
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


def strip(text):
    """Comments and string literals blanked (their newlines kept)."""
    return NOISE.sub(lambda m: " " + "\n" * m.group(0).count("\n"), text)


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
        return j == 0 or text[j - 1] != "-"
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
        if re.fullmatch(r"0[xX][0-9A-Fa-f]{4}", key):
            key = f"0x{int(key, 16):04X}"
        if key in allowed:
            errors.append(f"{path.name}:{number}: {key} is listed twice")
        allowed[key] = number
    return allowed, errors


def under(rel, folder):
    return rel == folder or rel.startswith(folder + "/")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent)
    parser.add_argument("--findings", action="store_true")
    args = parser.parse_args()
    root = args.root.resolve()
    wanted = read_interface_list(root / "scripts" / "interface_functions.txt")
    messages, errors = read_messages(root / "scripts" / "task_messages.txt")
    allowed, allow_errors = read_allow(root / "scripts" / "wiring_allow.txt")
    errors += allow_errors

    firmware, tests = {}, []
    for rel in files(root):
        top = rel.split("/")[0]
        if top in TESTS:
            tests.append(rel)
        elif top not in SKIPPED:
            firmware[rel] = strip((root / rel).read_text(errors="replace"))

    referenced = set()
    for text in firmware.values():
        for m in NAME.finditer(text):
            name = m.group(0)
            if name in wanted and name not in referenced and not is_declaration(text, m.start(), m.end()):
                referenced.add(name)
    findings = {}
    test_names = set()
    for rel in tests:
        test_names.update(NAME.findall((root / rel).read_text(errors="replace")))
    for name in sorted(wanted - referenced):
        findings[name] = "test-only" if name in test_names else "no caller"

    if messages or any(re.fullmatch(r"0x[0-9A-F]{4}", k) for k in allowed):
        check_messages(firmware, messages, findings)

    unlisted = [k for k in findings if k not in allowed]
    stale = [(n, k) for k, n in allowed.items() if k not in findings]
    for line in errors:
        print(line)
    for key in unlisted if not args.findings else findings:
        print(f"{key}: {findings[key]}" + ("" if key in unlisted else " (allow-listed)"))
    for number, key in sorted(stale):
        print(f"wiring_allow.txt:{number}: {key} is no longer a finding (wired or gone): drop the line")
    print(f"wiring: {len(wanted)} call-ins, {len(messages)} messages, {len(findings)} findings, "
          f"{len(unlisted)} not allow-listed, {len(stale)} stale allow-list lines")
    return 1 if unlisted or stale or errors else 0


def check_messages(firmware, messages, findings):
    # Constants: an upper-case name is one for the whole firmware (unless two
    # files give it different values), a kName one for its own file.
    local, shared, clash = {}, {}, set()
    for rel, text in firmware.items():
        for m in CONSTANT.finditer(text):
            name, value = m.group(1) or m.group(3), int(m.group(2) or m.group(4), 16)
            if name.startswith("k"):
                local.setdefault(rel, {})[name] = value
            elif shared.setdefault(name, value) != value:
                clash.add(name)
    for name in clash:
        del shared[name]
    # A constant defined as another ('CP_ANSWER_DONE = PERS_ANSWER_DONE_A')
    # takes its value; a chain resolves in as many passes as it is long.
    aliases = [(rel, m.group(1), m.group(2)) for rel, text in firmware.items() for m in ALIAS.finditer(text)]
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
    token = re.compile(HEX + r"|\b(?:[A-Z][A-Z0-9_]+|k[A-Z]\w*)\b")
    for rel, text in firmware.items():
        mine = local.get(rel, {})
        for m in token.finditer(text):
            word = m.group(0)
            literal = m.group(1)
            value = int(literal, 16) if literal else mine.get(word, shared.get(word))
            if value is None:
                continue
            start, end = m.start(), m.end()
            before = text[max(0, start - 60):start].rstrip()
            after = text[end:end + 8].lstrip()
            if after[:1] == "=" and after[1:2] != "=" or before.endswith("=") and not before.endswith(("==", "!=")) \
                    and re.search(r"(\b[A-Z][A-Z0-9_]+|\bk[A-Z]\w*)\s*=$", before) or \
                    "#define" in before and re.search(r"#define\s+\w+$", before):
                continue  # a constant's own definition
            if after[:1] == "," and before.endswith("{"):
                rows.append((value, rel, row_handler(text, end)))
            elif after[:1] == "," and before.endswith("(") and ROW_MACRO.search(before):
                name = NAME.search(text, end, end + 120)
                rows.append((value, rel, name.group(0) if name else None))
            elif before.endswith(("case", "==", "!=")) or after.startswith(("==", "!=")):
                handlers.setdefault(value, []).append(rel)
            else:
                posts.setdefault(value, []).append(rel)
    wanted = {h for _, _, h in rows if h}
    for rel, text in firmware.items():
        for m in DEFINITION.finditer(text):
            if m.group(1) in wanted and m.group(1) not in bodies:
                bodies[m.group(1)] = (rel, drops(block(text, m.end() - 1)))
    for value, rel, handler in rows:
        where, dropping = bodies.get(handler, (None, False))
        routed.setdefault(value, []).extend([rel] + ([where] if where else []))
        if not dropping:
            handlers.setdefault(value, []).extend([rel] + ([where] if where else []))
    sent = {}  # ids a post helper names: sys_SendEvent(task, ID, ...) and its kin
    for rel, text in firmware.items():
        mine = local.get(rel, {})
        for m in SEND.finditer(text):
            word = m.group(1)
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
