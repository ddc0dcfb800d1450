#!/usr/bin/env python3
"""The files and folders tracked at the top of the tree are those the README's
map names, and the map names nothing that is not there.

Usage: check_root.py [--root DIR]   check the tree at DIR (default: this checkout)
       check_root.py --self-test    the check on planted trees: a clean one
                                    passes, a stray file and a stale entry fail

The tracked entries come from `git ls-files`, so build output and other
untracked files never count; dot files and folders (`.ci/`, `.gitignore`, ...)
are left aside. The map is the README's section "Where things are": every
name in backticks there that is one top entry (`name/` for a folder, `name`
for a file) counts as named.
"""
import os
import re
import subprocess
import sys
import tempfile

SECTION = "## Where things are"


def tracked_top(root):
    """The tracked top entries, a folder as `name/`."""
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, check=True).stdout
    top = set()
    for path in out.decode().split("\0"):
        if not path:
            continue
        first, sep, _ = path.partition("/")
        if not first.startswith("."):
            top.add(first + sep)
    return top


def named_top(readme):
    """The top entries the README's map names, or None without the map."""
    text = open(readme, encoding="utf-8").read()
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        return None
    end = text.find("\n## ", start + 1)
    section = text[start:end if end >= 0 else len(text)]
    return {name for name in re.findall(r"`([^`\s]+)`", section) if re.fullmatch(r"[^/]+/?", name)}


def check(root):
    """The findings, one line each; none when the top of the tree is clean."""
    named = named_top(os.path.join(root, "README.md"))
    if named is None:
        return ["README.md: no section '%s' to hold the map" % SECTION]
    tracked = tracked_top(root)
    findings = ["%s: tracked at the top but not in the README's map" % name for name in sorted(tracked - named)]
    findings += ["%s: in the README's map but not tracked at the top" % name for name in sorted(named - tracked)]
    return findings


def self_test():
    with tempfile.TemporaryDirectory() as tree:
        def git(*args):
            subprocess.run(["git", "-C", tree, *args], check=True, capture_output=True)

        def write(path, text=""):
            os.makedirs(os.path.dirname(os.path.join(tree, path)) or tree, exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
            git("add", path)

        git("init", "-q")
        write("README.md", "# t\n\n%s\n\n- `core/` the core (`core/sub/` inside)\n- `README.md`, `run.sh`\n\n"
                           "## Next\n\n`stray` named outside the map\n" % SECTION)
        write("core/sub/a.h")
        write("run.sh")
        write(".gitignore")
        write("build/out.o")  # tracked build output is a stray entry as well
        want = ["build/: tracked at the top but not in the README's map"]
        if check(tree) != want:
            print("self-test: tracked build/ not caught: %s" % check(tree))
            return 1
        git("rm", "-q", "--cached", "build/out.o")
        os.remove(os.path.join(tree, "build/out.o"))
        if check(tree):
            print("self-test: a clean tree was refused: %s" % check(tree))
            return 1
        write("M")
        if check(tree) != ["M: tracked at the top but not in the README's map"]:
            print("self-test: a planted stray file was not caught: %s" % check(tree))
            return 1
        git("rm", "-q", "--cached", "M")
        git("rm", "-q", "-f", "run.sh")
        if check(tree) != ["run.sh: in the README's map but not tracked at the top"]:
            print("self-test: a stale map entry was not caught: %s" % check(tree))
            return 1
    print("self-test: ok")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[2] if argv[1:2] == ["--root"] and len(argv) == 3 else \
        os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    findings = check(root)
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
