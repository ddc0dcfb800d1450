#!/usr/bin/env python3
"""Checks that every function the firmware's module interfaces promise has a
body in a firmware source file.

The promised functions are listed in scripts/interface_functions.txt, one per
line:

  name                  the function must have a body under this name
  name = other          it is built as `other` (another name some callers and
                        descriptions use for the same operation); `other`
                        must have a body
  name : message        a protocol message type (package `pb`, the C type nanopb
                        generates from a .proto file), not a function: the
                        .proto file must define `message` of that name
  name @ slot           a slot of a call-back table (a function pointer member
                        a module fills for its caller), not a function: some
                        firmware structure must declare `(*name)(...)`
  name ! reason         not built in this system, with the reason

A body is a definition (parameter list followed by `{`) in a .cpp or .h file
outside tests/, fuzz/, sim/, tools/, bench/, third_party/ and platform/.
Prints the functions without a body and exits 1 when any is missing or the
list itself is malformed. The count line says how many of the listed names are
built (a body, another name with a body, or a protocol message), how many are
missing and how many are not built, each of those with its reason.

  interface_functions.py [--root DIR] [--list FILE]
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

# A module prefix, then the name: `mod_Name` or the lower-case `mod_name_more`
# of the modules written in that style (address translation, location client).
NAME = re.compile(r"^[a-z][a-z0-9]*_[A-Za-z]\w*$")
CALL = re.compile(r"\b([a-z][a-z0-9]*_[A-Za-z]\w*)\s*\(")
SLOT = re.compile(r"\(\s*\*\s*([a-z][a-z0-9]*_\w+)\s*\)\s*\(")
BODY = re.compile(r"\s*(const\s*)?(noexcept\s*)?(->\s*[\w:<>,\s\*&]+?)?\s*\{")
SKIPPED = {"tests", "fuzz", "sim", "tools", "bench", "third_party", "platform"}


def source_files(root):
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "*.cpp", "*.h"], capture_output=True,
                            text=True, check=False).stdout.split()
    if not listed:  # not a checkout (the planted trees of the self-test)
        listed = [str(p.relative_to(root)) for p in root.rglob("*") if p.suffix in (".cpp", ".h")]
    return [f for f in listed if f.split("/")[0] not in SKIPPED]


def defined_functions(root):
    """The names that have a body somewhere in the firmware's sources."""
    defined = set()
    for rel in source_files(root):
        text = (root / rel).read_text(errors="replace")
        for m in CALL.finditer(text):
            if m.start() > 0 and text[m.start() - 1] in ".>":
                continue  # a member call, never a definition
            i, depth = m.end(), 1
            while i < len(text) and depth:
                depth += (text[i] == "(") - (text[i] == ")")
                i += 1
            if BODY.match(text, i):
                defined.add(m.group(1))
    return defined


def declared_slots(root):
    """The names declared as function pointer members (call-back table slots)."""
    slots = set()
    for rel in source_files(root):
        slots |= set(SLOT.findall((root / rel).read_text(errors="replace")))
    return slots


def proto_messages(root):
    """`pb_Name` for every message of a .proto file in package pb."""
    found = set()
    for path in root.rglob("*.proto"):
        if path.relative_to(root).parts[0] in SKIPPED:
            continue
        text = path.read_text(errors="replace")
        package = re.search(r"^package\s+(\w+)\s*;", text, re.M)
        if package:
            found |= {f"{package.group(1)}_{m}" for m in re.findall(r"^message\s+(\w+)", text, re.M)}
    return found


def read_list(path):
    """(entries, errors): entries are (line number, name, kind, target or reason)."""
    entries, errors = [], []
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"(\S+)(?:\s*=\s*(\S+)|\s*!\s*(.+)|\s*(:)\s*message|\s*(@)\s*slot)?", line)
        if not m or not NAME.match(m.group(1)) or (m.group(2) and not NAME.match(m.group(2))):
            errors.append(f"{path.name}:{number}: expected 'name', 'name = other', 'name : message', "
                          f"'name @ slot' or 'name ! reason': {raw}")
            continue
        if m.group(5):
            entries.append((number, m.group(1), "@", ""))
        elif m.group(4):
            entries.append((number, m.group(1), ":", ""))
        elif m.group(2):
            entries.append((number, m.group(1), "=", m.group(2)))
        elif m.group(3):
            entries.append((number, m.group(1), "!", m.group(3).strip()))
        else:
            entries.append((number, m.group(1), "", ""))
    return entries, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root_default = Path(__file__).resolve().parent.parent
    parser.add_argument("--root", type=Path, default=root_default)
    parser.add_argument("--list", type=Path, default=None)
    args = parser.parse_args()
    root = args.root.resolve()
    listing = args.list or root / "scripts" / "interface_functions.txt"
    entries, errors = read_list(listing)
    defined = defined_functions(root)
    messages = proto_messages(root)
    slots = declared_slots(root)
    seen = set()
    missing = []
    for number, name, kind, other in entries:
        if name in seen:
            errors.append(f"{listing.name}:{number}: {name} is listed twice")
        seen.add(name)
        if kind == "=":
            if name in defined:
                errors.append(f"{listing.name}:{number}: {name} has a body of its own; drop '= {other}'")
            elif other not in defined:
                missing.append(f"{name} (built as {other}, which has no body)")
        elif kind == ":" and name not in messages:
            missing.append(f"{name} (no such protocol message)")
        elif kind == "@" and name not in slots:
            missing.append(f"{name} (no call-back table declares this slot)")
        elif kind == "" and name not in defined:
            missing.append(name)
    for line in errors:
        print(line)
    for name in missing:
        print(f"missing: {name}")
    built = sum(1 for e in entries if e[2] != "!")
    not_built = [e for e in entries if e[2] == "!"]
    print(f"interface_functions: {built - len(missing)} of {len(entries)} built, {len(missing)} missing, "
          f"{len(not_built)} not built")
    for _, name, _, reason in not_built:
        print(f"  not built: {name}: {reason}")
    return 1 if missing or errors else 0


if __name__ == "__main__":
    sys.exit(main())
