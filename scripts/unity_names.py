#!/usr/bin/env python3
"""Names a test file declares for its own use, and names it uses.

In a unity batch the files of a batch are one translation unit: a name one
file declares at namespace scope (in its anonymous namespace, as a static or
constant, a macro, a using-declaration) is seen by the files after it. Most
clashes are loud (a redefinition), but not all: a file whose code inside its
own anonymous namespace uses a name it took from a header (`using
ph2::g_pers;` at global scope) finds another file's file-local `g_pers` first
and binds to it without a word. So two files may share a batch only when
neither uses a name the other declares at namespace scope.

This reads the source, not the compiler's view: it over-approximates (a
member or local variable that shares a declared name counts as a use), which
only keeps more files apart.

  unity_names.py <file.cpp> ...   prints each file's declared names
"""
import re
import sys

KEYWORDS = set("""
alignas alignof asm auto bool break case catch char char8_t char16_t char32_t
class concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept nullptr operator private protected public register
reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef
typeid typename union unsigned using virtual void volatile wchar_t while
final override __attribute__ __declspec
""".split())

TOKEN = re.compile(r"\d[\w.']*|[A-Za-z_]\w*|::|->|\.\.\.|[{}()\[\];,=<>.:&*~!?+\-/%^|#]")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)", re.M)
MACRO_CALL = re.compile(r"^[A-Z_][A-Z0-9_]*$")


def strip(text):
    """The source with comments, string and character literals and
    preprocessor lines blanked (their line breaks kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(" \"\" ")
            i = j
        elif c == "'" and i and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                and re.search(r"(?<![A-Za-z_0-9'])[0-9][0-9A-Za-z']*$", text[max(0, i - 64):i]):
            # A digit separator (450'000'000), not a character literal.
            out.append(c)
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(" \"\" " if c == '"' else " 0 ")
            i = j + 1
        elif c == "#" and (i == 0 or text[text.rfind("\n", 0, i) + 1:i].strip() == ""):
            # A preprocessor line, with its continuations.
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    j = n
                    break
                if text[k - 1] != "\\":
                    j = k
                    break
                j = k + 1
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def declared(text):
    """Names the file declares at namespace scope (any namespace of its own,
    the anonymous one included, and the global scope), and its macros."""
    names = set(DEFINE.findall(text))
    toks = TOKEN.findall(strip(text))
    # Walk statements at namespace scope; skip bodies of classes, functions,
    # initialisers and enums (but take an enum's enumerators, and a class's
    # name).
    i, n = 0, len(toks)
    while i < n:
        t = toks[i]
        if t == "namespace":
            # namespace [name] { ... }  : its inside is namespace scope too.
            j = i + 1
            while j < n and toks[j] not in ("{", ";", "="):
                j += 1
            if j < n and toks[j] == "=":
                names.add(toks[i + 1])  # a namespace alias
                while j < n and toks[j] != ";":
                    j += 1
            i = j + 1
            continue
        if t == "}" or t == ";":
            i += 1
            continue
        # One declaration or statement: up to ';' at depth 0, or a '{...}'
        # body that ends a function, class or namespace-scope block.
        stmt, depth, j = [], 0, i
        body_start = None
        while j < n:
            u = toks[j]
            if u in "([" and len(u) == 1:
                depth += 1
            elif u in ")]" and len(u) == 1:
                depth -= 1
            elif u == "{":
                if depth == 0:
                    body_start = j
                    break
                depth += 1
            elif u == "}":
                depth -= 1
            elif u == ";" and depth == 0:
                break
            stmt.append(u)
            j += 1
        if body_start is not None:
            # Skip the body; a declaration may go on after it (a variable
            # with a brace initialiser, a class followed by a declarator).
            k, d = body_start + 1, 1
            while k < n and d:
                d += {"{": 1, "}": -1}.get(toks[k], 0)
                k += 1
            body = toks[body_start + 1:k - 1]
            if stmt and stmt[0] == "enum":
                names.update(b for b in body if re.match(r"[A-Za-z_]\w*$", b)
                             and b not in KEYWORDS and not (body.index(b) and body[body.index(b) - 1] in ("=", "::")))
            # A function's body ends its definition; after a class body or a
            # brace initialiser the declaration runs on to its ';'.
            tail = []
            if "(" not in stmt or stmt[0] in ("struct", "class", "union", "enum"):
                while k < n and toks[k] != ";":
                    tail.append(toks[k])
                    k += 1
                k += 1
            names.update(names_of(stmt))
            names.update(names_of(tail))
            i = k
            continue
        names.update(names_of(stmt))
        i = j + 1
    return {x for x in names if x not in KEYWORDS}


def names_of(stmt):
    """The names a declaration at namespace scope introduces."""
    if not stmt:
        return set()
    first = stmt[0]
    if MACRO_CALL.match(first) and len(stmt) > 1 and stmt[1] == "(":
        # TEST(...), TEST_F(...) and the like: GoogleTest's own names.
        return set()
    if first == "using":
        if len(stmt) > 1 and stmt[1] == "namespace":
            return set()
        if len(stmt) > 2 and stmt[2] == "=":
            return {stmt[1]}
        return {stmt[-1]} if re.match(r"[A-Za-z_]\w*$", stmt[-1]) else set()
    if first == "template":
        # Skip the parameter list.
        d, k = 0, 1
        while k < len(stmt):
            d += {"<": 1, ">": -1}.get(stmt[k], 0)
            k += 1
            if d == 0:
                break
        return names_of(stmt[k:])
    out = set()
    if first in ("struct", "class", "union", "enum"):
        # Only the name: what follows is a base clause or an underlying type.
        m = 1
        while m < len(stmt) and stmt[m] in ("class", "struct"):
            m += 1
        return {stmt[m]} if m < len(stmt) and is_name(stmt[m]) else set()
    for k, u in enumerate(stmt):
        if u in ("struct", "class", "union", "enum", "typedef") and k + 1 < len(stmt):
            m = k + 1
            while m < len(stmt) and stmt[m] in ("class", "struct", "alignas", "final"):
                m += 1
            if m < len(stmt) and re.match(r"[A-Za-z_]\w*$", stmt[m]):
                out.add(stmt[m])
    # Declarators: a name followed by '(', '=', '[', ',', ':' (bit fields do
    # not occur here) or at the end, at depth 0, not after '::', '.' or '->',
    # and not inside an initialiser (from '=' to the next ',' or the end:
    # `k = 8 * LBM_BLOCK_SIZE;` declares k only).
    depth, init = 0, False
    for k, u in enumerate(stmt):
        if u == "<" and k and is_name(stmt[k - 1]):
            depth += 1  # a template argument list
        elif u == ">" and depth > 0:
            depth -= 1
        elif u in ("(", "["):
            if depth == 0 and not init and k and is_name(stmt[k - 1]) and not qualified(stmt, k - 1):
                out.add(stmt[k - 1])
            depth += 1
        elif u in (")", "]"):
            depth -= 1
        elif depth == 0 and u in ("=", ","):
            if not init and k and is_name(stmt[k - 1]) and not qualified(stmt, k - 1):
                out.add(stmt[k - 1])
            init = u == "="
    if depth == 0 and not init and is_name(stmt[-1]) and not qualified(stmt, len(stmt) - 1):
        out.add(stmt[-1])
    return out


def is_name(t):
    return bool(re.match(r"[A-Za-z_]\w*$", t)) and t not in KEYWORDS


def qualified(stmt, k):
    return k > 0 and stmt[k - 1] in ("::", ".", "->")


def used(text):
    """Every unqualified name the file mentions (member accesses and names
    after '::' left out), macros included."""
    toks = TOKEN.findall(strip(text))
    out = set()
    for k, t in enumerate(toks):
        if is_name(t) and not (k and toks[k - 1] in ("::", ".", "->")):
            out.add(t)
    # Names used inside macro definitions and conditions matter too.
    for line in re.findall(r"^\s*#.*$", text, re.M):
        out.update(x for x in re.findall(r"[A-Za-z_]\w*", line) if x not in KEYWORDS)
    return out


ALIAS = re.compile(r"\busing\s+([A-Za-z_]\w*)\s*=\s*([^;]+);")

# GoogleTest's printers: overloads on each file's own types, so a call can
# only pick the one for its argument's type.
OVERLOADS_BY_OWN_TYPE = {"PrintTo"}


def aliases(text):
    """Type aliases the text defines: name -> set of definitions (spaces
    removed)."""
    out = {}
    for name, value in ALIAS.findall(strip(text)):
        out.setdefault(name, set()).add(re.sub(r"\s+", "", value))
    return out


class FileNames:
    def __init__(self, path):
        text = open(path, encoding="utf-8").read()
        self.path = path
        self.macros = set(DEFINE.findall(text))
        self.declared = declared(text) - OVERLOADS_BY_OWN_TYPE
        self.used = used(text)
        self.aliases = aliases(text)


class Headers:
    """What the project's headers define: type aliases (name -> definitions)
    and every name they mention."""

    def __init__(self, root):
        self.aliases, self.names = {}, set()
        for h in root.rglob("*.h"):
            top = h.relative_to(root).parts[0]
            if top.startswith("build") or top.startswith("."):
                continue
            text = h.read_text(encoding="utf-8", errors="replace")
            for name, values in aliases(text).items():
                self.aliases.setdefault(name, set()).update(values)
            self.names.update(TOKEN.findall(strip(text)))


def binds_own(user, name, headers):
    """Whether every use of a name in a file that compiles alone must bind to
    a declaration inside the file's own functions or classes: no header
    mentions it and the file declares it nowhere at namespace scope, so what
    it binds to is a local, parameter or member, and those hide another
    file's namespace-scope name in a unity batch too."""
    return headers is not None and name not in user.declared and name not in headers.names


def conflict(a, b, headers=None):
    """The names by which one of two files could bind to the other's. A type
    alias both files (or one file and every header) define alike is no
    conflict: either binding names the same type. A macro always is."""
    names = set()
    for owner, user in ((a, b), (b, a)):
        for n in owner.declared & user.used:
            if n in owner.macros or not binds_own(user, n, headers):
                names.add(n)
    same = set()
    for n in names:
        if n in a.macros or n in b.macros:
            continue
        defs = a.aliases.get(n, set()) | b.aliases.get(n, set())
        if not defs or len(defs) > 1:
            continue
        for f in (a, b):
            if n in f.aliases:
                continue
            # The other file uses the name from a header: the same type only
            # when every header defines it alike.
            if headers is None or n not in headers.aliases or headers.aliases[n] - defs:
                break
        else:
            same.add(n)
    return names - same
