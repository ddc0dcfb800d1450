#!/usr/bin/env bash
# The layer check's measure (--graph) on a small tree whose graph is known:
# cp/ includes ui/ (an arrow up against the order) and ui/ includes cp/
# back, which makes the two modules cp/tuner and ui/screen (each a header
# with its source) one include circle across folders; two headers of ui/
# include each other (a circle inside one folder); system/ includes ui/ (not
# an arrow up); platform/testkit/ is not firmware and is left out.
# Usage: graph.sh check_layers.py
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/cp" "$tree/ui" "$tree/system" "$tree/platform/testkit"
printf '#pragma once\n' >"$tree/core/a.h"
printf '#pragma once\n' >"$tree/cp/tuner.h"
printf '#include "cp/tuner.h"\n#include "core/a.h"\n#include "ui/screen.h"\n' >"$tree/cp/tuner.cpp"
printf '#pragma once\n' >"$tree/ui/screen.h"
printf '#include "ui/screen.h"\n#include "cp/tuner.h"\n' >"$tree/ui/screen.cpp"
printf '#pragma once\n#include "ui/menu.h"\n' >"$tree/ui/list.h"
printf '#pragma once\n#include "ui/list.h"\n' >"$tree/ui/menu.h"
printf '#include "ui/screen.h"\n' >"$tree/system/root.cpp"
printf '#include "ui/screen.h"\n' >"$tree/platform/testkit/kit.cpp"

expected=$(cat <<'END'
Figures:
  4 arrows between folders, 1 pairs of folders including each other both ways
  1 arrows up against the order, carried by 1 include lines in 1 files
  2 include circles of modules, 1 of them spanning folders
  the largest: 2 modules (4 files) in 2 folders

Arrows up against the order, most lines first:
  cp -> ui: 1 lines in 1 files

Folder arrows in the order, with the include lines behind each:
  cp -> core: 1 lines
    cp/tuner.cpp:2 core/a.h
  cp -> ui (up): 1 lines
    cp/tuner.cpp:3 ui/screen.h
  ui -> cp: 1 lines
    ui/screen.cpp:2 cp/tuner.h
  system -> ui: 1 lines
    system/root.cpp:1 ui/screen.h

Include circles of modules, largest first:
  circle 1: 2 modules (4 files): cp 1, ui 1
    cp/tuner.cpp
    cp/tuner.h
    ui/screen.cpp
    ui/screen.h
  circle 2: 2 modules (2 files): ui 2
    ui/list.h
    ui/menu.h
END
)
out=$(python3 "$check" "$tree" --graph)
if [ "$out" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$out") || true
  exit 1
fi
echo "the measure of the planted tree is exact"
