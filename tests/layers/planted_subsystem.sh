#!/usr/bin/env bash
# The layer check between subsystems: an upward include (cp/ reaching into
# ui/), a header included from another subsystem that does not make it
# public, and the two lists the check reads (a line of the allow-list whose
# include is gone, a public header that is gone) each fail with their exact
# report; a clean tree, and a fault the allow-list holds, pass, and
# --findings still lists the held fault.
# Usage: planted_subsystem.sh check_layers.py
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# A clean tree: ui/ includes cp/'s public header and the foundation; cp/
# includes its own private header; system/ includes anything.
mkdir -p "$tree/core" "$tree/cp/core" "$tree/ui" "$tree/system" "$tree/scripts"
printf '#pragma once\n' >"$tree/core/a.h"
printf '#pragma once\n' >"$tree/cp/tuner.h"
printf '#pragma once\n' >"$tree/cp/core/inner.h"
printf '#pragma once\n' >"$tree/ui/screen.h"
printf '#include "cp/tuner.h"\n#include "cp/core/inner.h"\n#include "core/a.h"\n' >"$tree/cp/tuner.cpp"
printf '#include "ui/screen.h"\n#include "cp/tuner.h"\n#include "core/a.h"\n' >"$tree/ui/screen.cpp"
printf '#include "cp/core/inner.h"\n#include "ui/screen.h"\n' >"$tree/system/root.cpp"
# Writes a list: a comment line, then one line per argument.
public() { { echo '# cp/'; printf '%s\n' "$@"; } >"$tree/scripts/layers_public.txt"; }
allow() { { echo '# planted'; printf '%s\n' "$@"; } >"$tree/scripts/layers_allow.txt"; }
public cp/tuner.h
allow ""

fails=0
# expect WHAT REPORT: the check's report on the tree ("" for a pass).
expect() {
  local out rc=0
  out=$(python3 "$check" "$tree") || rc=$?
  if [ -z "$2" ] && [ "$rc" = 0 ] && [ -z "$out" ]; then return 0; fi
  if [ -n "$2" ] && [ "$rc" = 1 ] && [ "$out" = "$2" ]; then return 0; fi
  printf '%s: expected (exit %s)\n  %s\ngot (exit %s)\n  %s\n' "$1" "$([ -z "$2" ] && echo 0 || echo 1)" "$2" "$rc" "$out"
  fails=1
}

expect "a clean tree" ""

printf '#include "cp/tuner.h"\n#include "ui/screen.h"\n' >"$tree/cp/scan.cpp"
expect "an upward include between subsystems" \
  "cp/scan.cpp:2: cp/ includes ui/screen.h from a later layer"
allow "cp/scan.cpp ui/screen.h"
expect "an upward include the allow-list holds" ""
findings=$(python3 "$check" "$tree" --findings)
[ "$findings" = "cp/scan.cpp ui/screen.h" ] || { echo "findings: expected the held include, got: $findings"; fails=1; }
rm "$tree/cp/scan.cpp"
expect "an allow-list line whose include is gone" \
  "scripts/layers_allow.txt:2: cp/scan.cpp no longer makes a fault including ui/screen.h (moved or gone): drop the line"
allow ""

printf '#include "ui/screen.h"\n\n#include "cp/core/inner.h"\n' >"$tree/ui/list.cpp"
expect "a private header of a lower subsystem" \
  "ui/list.cpp:3: ui/ includes cp/core/inner.h, a header private to cp/"
public cp/tuner.h cp/core/inner.h
expect "the same header made public" ""
rm "$tree/ui/list.cpp"

public cp/tuner.h cp/gone.h
expect "a public header that is gone" \
  "scripts/layers_public.txt:3: cp/gone.h does not exist (moved or gone): update the line"
public cp/tuner.h

[ "$fails" = 0 ] || exit 1
echo "planted subsystem includes caught, lists kept current"
