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

# The message catalogue: its ids are written by name. A planted case label,
# a literal id at a post and a second constant each fail; the name passes;
# the catalogue may include only the foundation.
mkdir -p "$tree/messages" "$tree/mmi"
printf '#pragma once\n#include "core/a.h"\nconstexpr uint16_t MSG_ID_KEY_CODE = 0x804A;\n' >"$tree/messages/uimmi_engine.h"
printf '#include "messages/uimmi_engine.h"\nvoid On(int id) {\n  switch (id) {\n    case MSG_ID_KEY_CODE:\n      break;\n  }\n}\n' \
  >"$tree/mmi/engine.cpp"
expect "a catalogued id written by name" ""
printf '#include "messages/uimmi_engine.h"\nvoid On(int id) {\n  switch (id) {\n    case 0x804A:  // case 0x804B:\n      break;\n  }\n}\n' \
  >"$tree/mmi/engine.cpp"
expect "a catalogued id as a case label" \
  "mmi/engine.cpp:4: 0x804A is MSG_ID_KEY_CODE (messages/uimmi_engine.h): use its name"
printf 'void Key() { sys_SendMessage(TASK_UIMMI_ENGINE, 0x804A, m); }\n' >"$tree/mmi/engine.cpp"
expect "a catalogued id posted as a literal" \
  "mmi/engine.cpp:1: 0x804A is MSG_ID_KEY_CODE (messages/uimmi_engine.h): use its name"
printf 'constexpr uint16_t kKeyCode = 0x804A;\n' >"$tree/mmi/engine.cpp"
expect "a second name for a catalogued id" \
  "mmi/engine.cpp:1: 0x804A is MSG_ID_KEY_CODE (messages/uimmi_engine.h): use its name"
rm "$tree/mmi/engine.cpp"
printf '#pragma once\n#include "cp/tuner.h"\nconstexpr uint16_t MSG_ID_KEY_CODE = 0x804A;\n' >"$tree/messages/uimmi_engine.h"
expect "a catalogue including a subsystem" \
  "messages/uimmi_engine.h:2: messages/ includes cp/tuner.h from a later layer"
rm -r "$tree/messages" "$tree/mmi"

[ "$fails" = 0 ] || exit 1
echo "planted subsystem includes caught, lists kept current, catalogued ids named"
