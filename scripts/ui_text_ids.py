#!/usr/bin/env python3
"""Checks that every text, label and title id the screens can show is listed.

The list, tests/mmi/factory_texts.csv, holds one row per id: kind (text,
label or title), id, the code or table that shows it, and the factory words
(the factory codeplug's record; the table test checks the two agree). This
scan collects the ids from the sources of mmi/ and ui/ and fails when one is
not in the list, so the list (and with it the factory codeplug) cannot fall
behind the code:

  - calls: every function of mmi/ or ui/ with an integer parameter named for
    a text, label or title id (textId, labelId, titleId, leftLabel, popupOn,
    a uint text, ...) is found from its declarations; each call of it whose
    argument at that place is a literal, a named constant of mmi/ or ui/, or
    a choice of those (a ? b : c), gives an id of that kind;
  - tables: the arrays named in TABLES below, whose rows hold ids by
    position (the screen item table's titles and labels, the popup text
    gate, the popup icon kinds, the menu entry texts, ...).

  ui_text_ids.py [--root DIR] [--list FILE] [--show]

--show prints every id found with where it was found, instead of checking.
Exit status 0 when every id is listed, 1 otherwise (each missing id is
printed with where it was found).
"""
import argparse
import collections
import csv
import re
import sys
from pathlib import Path

FOLDERS = ("mmi", "ui")

# Parameter names that carry an id, and the kind of id they carry.
PARAM_KINDS = {
    "textId": "text", "textid": "text", "popupText": "text", "popupOn": "text", "popupOff": "text",
    "emptyTextId": "text", "leftTextId": "text", "rightTextId": "text", "noticeText": "text",
    "labelId": "label", "leftLabel": "label", "rightLabel": "label", "rightLabelEmpty": "label",
    "titleId": "title", "titleTextId": "text", "titleText": "text", "label1": "label", "label2": "label",
}
# Parameters named plainly "text", "label" or "title": ids only when integral.
PLAIN_KINDS = {"text": "text", "label": "label", "title": "title", "popup": "text"}
# Functions whose name says what their single id parameter is, whatever it
# is called.
ID_TYPES = re.compile(r"^(const\s+)?(u?int(8|16|32)_t|unsigned|int)$")

# Tables: (file, array name, kind, selector). Selector: "all" every number of
# the initializer; ("col", n) the n-th number of each brace group; "ranges"
# {first, last} pairs, each expanded; ("pairs", n) the n-th number of each
# "= {a, b}" assignment in the named function's body.
TABLES = [
    ("ui/framework/screen_items.cpp", "kTitleIds", "title", ("col", 1)),
    ("ui/framework/screen_items.cpp", "kLabels1", "label", ("col", 0)),
    ("ui/framework/screen_items.cpp", "kLabels2", "label", ("col", 0)),
    ("ui/dialogs/popups.cpp", "kGatedTexts", "text", "all"),
    ("ui/dialogs/dialog_items.cpp", "kKind2", "text", "ranges"),
    ("ui/dialogs/dialog_items.cpp", "kKind4", "text", "ranges"),
    ("ui/dialogs/dialog_items.cpp", "kKind5", "text", "ranges"),
    ("mmi/texts/ui_texts.cpp", "kMenuEntryTexts", "text", "all"),
    ("mmi/engine/notification_dispatch.cpp", "kFoundPopups", "text", "all"),
    ("ui/dialogs/dialog_events.cpp", "kHomeTexts8021", "text", "all"),
    ("ui/dialogs/dialog_events.cpp", "kDismissHomeTexts", "text", "all"),
    ("ui/entry/text_editor.cpp", "kCaseTexts", "text", "all"),
    ("ui/home/home_content.cpp", "kNoticeTexts", "text", "all"),
    ("ui/lists/list_instances.cpp", "kTexts", "text", "all"),
    ("ui/home/home_content.cpp", "kCompass", "text", "all"),
    ("ui/position/position_display.cpp", "kBySource", "text", "all"),
]
# Ids computed from a base: (file, the expression as written, kind, ids).
COMPUTED = [
    ("mmi/engine/engine_helpers.cpp", "848 + low", "text", range(849, 853)),
    ("ui/dialogs/dialog_layout.cpp", "862 + state", "text", range(863, 869)),
    ("ui/position/clock_screen.cpp", "481 + weekday", "text", range(482, 488)),
]
# Brace lists passed for a struct parameter: (file, function, argument
# position, struct name); the struct's id fields are read from each.
BRACED_ARGS = [
    ("ui/lists/list_instances.cpp", "Open", 4, "Instance"),
]
# Functions whose id parameters carry other names: (file, function) ->
# {position: kind}.
FUNCTIONS = {
    ("ui/home/home_draw.cpp", "Labels"): {0: "label", 1: "label"},
    ("ui/dialogs/level_dialogs.cpp", "BarPaint"): {1: "text"},
    ("mmi/engine/engine_helpers.cpp", "StatusText"): {0: "text"},
    # The text editor's title is a text (ui_TextGet), whatever its name.
    ("*", "ui_TextEditOpen"): {1: "text", 5: "label", 6: "label"},
    ("*", "ui_MessageCompose"): {3: "text"},
    ("*", "ui_MessageEditPending"): {3: "text"},
}
# Constants that reach a lookup through a local variable: (file, name, kind).
CONSTANTS = [
    ("ui/home/home_screen.cpp", "kTitleSite", "text"),
    ("ui/home/home_screen.cpp", "kTitleSiteBlocked", "text"),
]
# Assignments "c = {item, label}" in a function body: (file, function, kind,
# position).
ASSIGNED = [
    ("ui/framework/screen_items.cpp", "ui_SoftKey2Config", "label", 1),
]

NUMBER = re.compile(r"^(0[xX][0-9a-fA-F]+|\d+)[uUlL]*$")
CONSTANT = re.compile(r"\b([A-Za-z_]\w*)\s*=\s*(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\s*[,;}]")
FUNC_HEAD = re.compile(r"\b([A-Za-z_]\w*)\s*\(")


def strip_comments(text):
  text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
  text = re.sub(r"//[^\n]*", "", text)
  # String and character literals hold no ids; keep their length out.
  text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
  return re.sub(r"'(\\.|[^'\\\n])*'", "''", text)


def balanced(text, start, open_ch, close_ch):
  """The text between text[start] (an open_ch) and its matching close_ch."""
  depth = 0
  for i in range(start, len(text)):
    if text[i] == open_ch:
      depth += 1
    elif text[i] == close_ch:
      depth -= 1
      if depth == 0:
        return text[start + 1:i], i
  return None, len(text)


def split_top(args):
  """Splits at the commas outside brackets."""
  out, depth, cur = [], 0, []
  for ch in args:
    if ch in "([{":
      depth += 1
    elif ch in ")]}":
      depth -= 1
    elif ch == "," and depth == 0:
      out.append("".join(cur).strip())
      cur = []
      continue
    cur.append(ch)
  out.append("".join(cur).strip())
  return out


def load(root):
  files = {}
  for folder in FOLDERS:
    for p in sorted((root / folder).rglob("*")):
      if p.suffix in (".cpp", ".h"):
        files[p.relative_to(root).as_posix()] = strip_comments(p.read_text(errors="replace"))
  return files


def constants(files):
  """Named constants: per file, and those of headers for every file."""
  own, shared = collections.defaultdict(dict), {}
  for name, text in files.items():
    for m in CONSTANT.finditer(text):
      own[name].setdefault(m.group(1), int(m.group(2), 0))
      if name.endswith(".h"):
        shared.setdefault(m.group(1), int(m.group(2), 0))
  return own, shared


def id_params(files):
  """Function name -> {position: kind}, per file and from headers."""
  own, shared = collections.defaultdict(dict), {}
  for name, text in files.items():
    for m in FUNC_HEAD.finditer(text):
      params, _ = balanced(text, m.end() - 1, "(", ")")
      if not params:
        continue
      found = {}
      for i, p in enumerate(split_top(params)):
        p = p.split("=")[0].strip()
        words = p.replace("*", " ").replace("&", " ").split()
        if len(words) < 2:
          continue
        pname, ptype = words[-1], " ".join(words[:-1])
        kind = PARAM_KINDS.get(pname)
        if kind is None and pname in PLAIN_KINDS:
          kind = PLAIN_KINDS[pname]
        if kind is not None and ID_TYPES.match(ptype):
          found[i] = kind
      if found:
        own[name].setdefault(m.group(1), found)
        if name.endswith(".h"):
          shared.setdefault(m.group(1), found)
  # Wrappers: an integer parameter handed on unchanged to an id parameter
  # takes that parameter's kind (TextId(id, ...) { ui_TextGet(id, ...); }),
  # over what its name says; a few passes follow wrappers of wrappers.
  for _ in range(3):
    for name, text in files.items():
      for m in FUNC_HEAD.finditer(text):
        params, end = balanced(text, m.end() - 1, "(", ")")
        if not params:
          continue
        after = re.match(r"\s*(const\s*)?(noexcept\s*)?\{", text[end + 1:])
        if after is None:
          continue
        body, _ = balanced(text, end + 1 + after.end() - 1, "{", "}")
        names = {}
        for i, p in enumerate(split_top(params)):
          words = p.split("=")[0].replace("*", " ").replace("&", " ").split()
          if len(words) >= 2 and ID_TYPES.match(" ".join(words[:-1])):
            names[words[-1]] = i
        if not names or body is None:
          continue
        for c in FUNC_HEAD.finditer(body):
          callee = own[name].get(c.group(1)) or shared.get(c.group(1))
          if not callee or c.group(1) == m.group(1):
            continue
          args, _ = balanced(body, c.end() - 1, "(", ")")
          parts = split_top(args or "")
          for pos, kind in callee.items():
            if pos < len(parts):
              arg = re.sub(r"^static_cast<[^>]*>\((.*)\)$", r"\1", parts[pos].strip())
              if arg in names:
                own[name].setdefault(m.group(1), {})[names[arg]] = kind
                if name.endswith(".h") or m.group(1) in shared:
                  shared.setdefault(m.group(1), {})[names[arg]] = kind
  return own, shared


def values_of(arg, consts):
  """The ids an argument names: a number, a constant, a choice of those."""
  arg = arg.strip()
  while arg.startswith("(") and arg.endswith(")"):
    inner, end = balanced(arg, 0, "(", ")")
    if end != len(arg) - 1:
      break
    arg = inner.strip()
  m = re.match(r"^static_cast<[^>]*>\((.*)\)$", arg, re.S)
  if m:
    return values_of(m.group(1), consts)
  if "?" in arg:
    _, _, rest = arg.partition("?")
    a, _, b = rest.partition(":")
    return values_of(a, consts) + values_of(b, consts)
  if NUMBER.match(arg):
    return [int(re.sub(r"[uUlL]+$", "", arg), 0)]
  name = arg.split("::")[-1]
  if re.match(r"^[A-Za-z_]\w*$", name) and name in consts:
    return [consts[name]]
  return []


MEMBER = re.compile(r"(?:\.|->)\s*([A-Za-z_]\w*)\s*=\s*([^;=][^;]*);")
# A local id variable set to a number: "uint32_t text = 625;", "text = 739;".
LOCAL = re.compile(r"(?<![.>\w])(text|textId|popup|labelId|titleId)\s*=\s*([^;=][^;]*);")


def scan_named(files):
  """Id members assigned (r->leftLabel = 35), and the constants of
  CONSTANTS."""
  cown, cshared = constants(files)
  found = collections.defaultdict(set)
  for fname, text in files.items():
    consts = dict(cshared)
    consts.update(cown[fname])
    for m in MEMBER.finditer(text):
      kind = PARAM_KINDS.get(m.group(1)) or PLAIN_KINDS.get(m.group(1))
      if kind is None:
        continue
      line = text.count("\n", 0, m.start()) + 1
      for v in values_of(m.group(2), consts):
        if v != 0:
          found[(kind, v)].add(f"{fname}:{line}")
  for fname, text in files.items():
    consts = dict(cshared)
    consts.update(cown[fname])
    for m in LOCAL.finditer(text):
      kind = PARAM_KINDS.get(m.group(1)) or PLAIN_KINDS.get(m.group(1))
      for v in values_of(m.group(2), consts):
        if v != 0:
          found[(kind, v)].add(f"{fname}:{text.count(chr(10), 0, m.start()) + 1}")
  for fname, expr, kind, ids in COMPUTED:
    if expr not in files.get(fname, ""):
      found[("missing", 0)].add(f"{fname}:{expr}")
      continue
    for v in ids:
      found[(kind, v)].add(f"{fname}:{expr}")
  for fname, name, kind in CONSTANTS:
    v = cown[fname].get(name)
    if v is None:
      found[("missing", 0)].add(f"{fname}:{name}")
    elif v != 0:
      found[(kind, v)].add(f"{fname}:{name}")
  return found


def scan_calls(files):
  cown, cshared = constants(files)
  pown, pshared = id_params(files)
  for (fname, func), params in FUNCTIONS.items():
    if fname == "*":
      pshared[func] = params
      for own in pown.values():
        own.pop(func, None)
    else:
      pown[fname][func] = params
  found = collections.defaultdict(set)
  for fname, text in files.items():
    consts = dict(cshared)
    consts.update(cown[fname])
    for m in FUNC_HEAD.finditer(text):
      func = m.group(1)
      params = pown[fname].get(func) or pshared.get(func)
      if not params:
        continue
      args, _ = balanced(text, m.end() - 1, "(", ")")
      if args is None:
        continue
      parts = split_top(args)
      line = text.count("\n", 0, m.start()) + 1
      for pos, kind in params.items():
        if pos < len(parts):
          for v in values_of(parts[pos], consts):
            if v != 0:
              found[(kind, v)].add(f"{fname}:{line}")
  return found


STRUCT = re.compile(r"\bstruct\s+([A-Za-z_]\w*)\s*\{")


def field_kind(decl):
  """The kind of each name a field declaration declares (None: no id)."""
  decl = re.sub(r"\[[^\]]*\]", "", decl.split("=")[0]).strip()
  if "(" in decl or not decl:
    return []
  m = re.match(r"^((?:const\s+)?[A-Za-z_][\w:]*\*?)\s+(.*)$", decl, re.S)
  if m is None:
    return []
  ptype, names = m.group(1), [n.strip(" *&") for n in m.group(2).split(",")]
  out = []
  for n in names:
    kind = PARAM_KINDS.get(n) or PLAIN_KINDS.get(n)
    out.append(kind if kind is not None and ID_TYPES.match(ptype) else None)
  return out


def scan_structs(files):
  """Positional brace initializers of structs with id fields."""
  cown, cshared = constants(files)
  layouts, shared = collections.defaultdict(dict), {}
  for fname, text in files.items():
    for m in STRUCT.finditer(text):
      body, _ = balanced(text, m.end() - 1, "{", "}")
      if body is None or "{" in body:
        continue
      kinds = [k for decl in body.split(";") for k in field_kind(decl)]
      if any(kinds):
        layouts[fname][m.group(1)] = kinds
        if fname.endswith(".h"):
          shared[m.group(1)] = kinds
  found = collections.defaultdict(set)
  names = set(shared) | {n for d in layouts.values() for n in d}
  if not names:
    return found
  # "Row name[] = {...}", "Row name = {...}", "Row name{...}" and a
  # temporary "Row{...}".
  init = re.compile(r"(?<!struct )\b(" + "|".join(sorted(names)) +
                    r")(?:\s+([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*=?\s*|)\{")
  for fname, text in files.items():
    consts = dict(cshared)
    consts.update(cown[fname])
    for m in init.finditer(text):
      kinds = layouts[fname].get(m.group(1)) or shared.get(m.group(1))
      if kinds is None:
        continue
      body, _ = balanced(text, m.end() - 1, "{", "}")
      rows = groups(body) if m.group(3) is not None else [body]
      for row in rows:
        if row.lstrip().startswith("."):
          continue
        for pos, arg in enumerate(split_top(row)):
          if pos < len(kinds) and kinds[pos] is not None:
            for v in values_of(arg, consts):
              if v != 0:
                found[(kinds[pos], v)].add(f"{fname}:{m.group(2) or text.count(chr(10), 0, m.start()) + 1}")
  for fname, func, argpos, struct in BRACED_ARGS:
    text = files.get(fname, "")
    kinds = layouts[fname].get(struct) or shared.get(struct)
    consts = dict(cshared)
    consts.update(cown[fname])
    for m in re.finditer(r"\b" + re.escape(func) + r"\s*\(", text):
      args, _ = balanced(text, m.end() - 1, "(", ")")
      parts = split_top(args or "")
      if kinds is None or argpos >= len(parts) or not parts[argpos].startswith("{"):
        continue
      line = text.count("\n", 0, m.start()) + 1
      for pos, arg in enumerate(split_top(parts[argpos][1:-1])):
        if pos < len(kinds) and kinds[pos] is not None:
          for v in values_of(arg, consts):
            if v != 0:
              found[(kinds[pos], v)].add(f"{fname}:{line}")
  return found


def numbers(text):
  return [int(n, 0) for n in re.findall(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\b", text)]


def groups(body):
  out, i = [], 0
  while i < len(body):
    if body[i] == "{":
      inner, end = balanced(body, i, "{", "}")
      out.append(inner)
      i = end + 1
    else:
      i += 1
  return out


def scan_tables(root, files):
  found = collections.defaultdict(set)
  problems = []
  for fname, array, kind, sel in TABLES:
    text = files.get(fname, "")
    m = re.search(r"\b" + re.escape(array) + r"\s*(\[[^\]]*\])?\s*=\s*\{", text)
    if m is None:
      problems.append(f"{fname}: table {array} not found")
      continue
    body, _ = balanced(text, m.end() - 1, "{", "}")
    if sel == "all":
      ids = numbers(body)
    elif sel == "ranges":
      ids = [v for g in groups(body) for a, b in [numbers(g)[:2]] for v in range(a, b + 1)]
    else:
      ids = [numbers(g)[sel[1]] for g in groups(body)]
    for v in ids:
      if v != 0:
        found[(kind, v)].add(f"{fname}:{array}")
  for fname, func, kind, pos in ASSIGNED:
    text = files.get(fname, "")
    m = re.search(r"\b" + re.escape(func) + r"\s*\([^)]*\)\s*\{", text)
    if m is None:
      problems.append(f"{fname}: function {func} not found")
      continue
    body, _ = balanced(text, m.end() - 1, "{", "}")
    for g in re.finditer(r"=\s*\{([^{}]*)\}", body):
      row = numbers(g.group(1))
      v = row[pos] if pos < len(row) else 0
      if v != 0:
        found[(kind, v)].add(f"{fname}:{func}")
  return found, problems


def read_list(path):
  listed = {}
  with open(path, newline="") as f:
    for row in csv.reader(line for line in f if line.strip() and not line.startswith("#")):
      if row[0] == "kind":
        continue
      listed[(row[0], int(row[1]))] = row
  return listed


def main():
  here = Path(__file__).resolve().parent.parent
  ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
  ap.add_argument("--root", type=Path, default=here)
  ap.add_argument("--list", type=Path)
  ap.add_argument("--show", action="store_true")
  a = ap.parse_args()
  listing = a.list or a.root / "tests/mmi/factory_texts.csv"
  files = load(a.root)
  found = scan_calls(files)
  tables, problems = scan_tables(a.root, files)
  for k, v in list(tables.items()) + list(scan_structs(files).items()) + list(scan_named(files).items()):
    found[k] |= v
  if a.show:
    for (kind, v), where in sorted(found.items()):
      print(f"{kind},{v},{' '.join(sorted(where))}")
    return 0
  listed = read_list(listing)
  missing = sorted(k for k in found if k not in listed)
  for kind, v in missing:
    problems.append(f"{kind} {v} not in {listing.name}: used at {' '.join(sorted(found[(kind, v)]))}")
  if ("missing", 0) in found:
    problems.append(f"constants not found: {' '.join(sorted(found.pop(('missing', 0))))}")
  for p in problems:
    print(p)
  if problems:
    return 1
  print(f"{len(found)} ids found in the sources, all listed ({len(listed)} rows)")
  return 0


if __name__ == "__main__":
  sys.exit(main())
