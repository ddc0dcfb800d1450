#!/usr/bin/env bash
# The layer check must fail on an upward include: a fixture tree with one
# clean downward include and one planted upward include (core/ reaching into
# storage/), which the check has to name by file and line.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/storage" "$tree/system"
printf '#pragma once\n' >"$tree/core/a.h"
printf '#include "core/a.h"\n' >"$tree/storage/b.cpp"
printf '#include "storage/b.h"\n#include "cp/c.h"\n' >"$tree/system/root.cpp"
python3 "$check" "$tree" || { echo "a clean tree was refused"; exit 1; }
printf '#include "core/a.h"\n\n#include "storage/b.h"\n' >"$tree/core/a.cpp"
if out=$(python3 "$check" "$tree"); then
  echo "the planted upward include passed"; exit 1
fi
[ "$out" = "core/a.cpp:3: core/ includes storage/b.h from a later layer" ] || { echo "unexpected report: $out"; exit 1; }
echo "planted include caught: $out"
