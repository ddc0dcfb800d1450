#!/usr/bin/env bash
# The layer check's symbol half must fail on a link-time call into a later
# layer that the folder's upcalls header does not declare, on a declaration
# whose comment names the wrong defining file, and on a declaration the
# folder does not use; a clean tree passes. A fixture tree of two folders
# (core/ calling up into storage/) is compiled into folder libraries, once an
# object per source and once as one unity batch, where the archive no longer
# names the source and the check has to find it in the sources. Between
# subsystems (cp/ calling up into ui/) likewise: an undeclared upward call
# fails, one the allow-list holds passes, and an allow-list line for a call
# that is gone fails.
# Usage: planted_symbol.sh check_layers.py c++ ar nm
set -euo pipefail
check="$1" cxx="$2" ar="$3" nm="$4"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/storage" "$tree/build" "$tree/cp" "$tree/ui" "$tree/scripts"
folders="core storage"

upcalls() {  # $1: the file the comment names for stor_Save
  cat >"$tree/core/upcalls.h" <<EOF
#pragma once
// ---- The store (storage: $1) ----
void stor_Save(int value);
EOF
}
upcalls store.cpp
cat >"$tree/core/keep.cpp" <<'EOF'
#include "core/upcalls.h"

void core_Keep(int value) {
  stor_Save(value);
}
EOF
cat >"$tree/storage/store.cpp" <<'EOF'
int g_stored;
void stor_Save(int value) { g_stored = value; }
void stor_Erase() { g_stored = 0; }
EOF

# Builds the libraries of $folders (the others stay as last built):
# "objects" one object per source, "unity" one batch per folder.
build() {
  for folder in $folders; do
    rm -f "$tree/build/libkr_$folder.a"
    if [ "$1" = objects ]; then
      for src in "$tree/$folder"/*.cpp; do
        "$cxx" -c -I"$tree" "$src" -o "$tree/build/$(basename "$src").o"
      done
      "$ar" qc "$tree/build/libkr_$folder.a" "$tree"/build/*.cpp.o
      rm "$tree"/build/*.cpp.o
    else
      batch="$tree/build/unity_0_cxx.cxx"
      : >"$batch"
      for src in "$tree/$folder"/*.cpp; do echo "#include \"$src\"" >>"$batch"; done
      "$cxx" -c -I"$tree" "$batch" -o "$batch.o"
      "$ar" qc "$tree/build/libkr_$folder.a" "$batch.o"
      rm "$batch" "$batch.o"
    fi
  done
}

# expect MODE WHAT REPORT: the check's report ("" for a pass).
expect() {
  build "$1"
  local out
  out=$(python3 "$check" "$tree" --libs "$tree/build" --nm "$nm") && [ -z "$3" ] && return 0
  [ "$out" = "$3" ] || { printf '%s (%s): expected\n  %s\ngot\n  %s\n' "$2" "$1" "$3" "$out"; exit 1; }
}

for mode in objects unity; do
  expect $mode "a clean tree" ""

  # An upward call declared in an ordinary header of the folder.
  cat >"$tree/core/erase.h" <<'EOF'
#pragma once
void stor_Erase();
EOF
  printf '#include "core/erase.h"\n\nvoid core_Wipe() {\n  stor_Erase();\n}\n' >"$tree/core/wipe.cpp"
  expect $mode "an undeclared upward call" \
    "core/wipe.cpp:4: core/ takes stor_Erase() from storage/ without declaring it in core/upcalls.h"
  rm "$tree/core/erase.h" "$tree/core/wipe.cpp"

  upcalls save.cpp
  expect $mode "a comment naming the wrong file" \
    "core/upcalls.h:3: stor_Save is defined in (storage: store.cpp), the header names (storage: save.cpp)"
  upcalls store.cpp

  printf 'void stor_Erase();  // (storage: store.cpp)\n' >>"$tree/core/upcalls.h"
  expect $mode "a declaration the folder does not use" \
    "core/upcalls.h:4: stor_Erase is declared for core/, which does not use it"
  upcalls store.cpp
done

# Between subsystems: cp/ takes ui_Show through its upcalls header (core/
# and storage/ stay as last built).
folders="cp ui"
cat >"$tree/cp/upcalls.h" <<'EOF'
#pragma once
void ui_Show(int screen);  // (ui: popups.cpp)
EOF
printf '#include "cp/upcalls.h"\n\nvoid cp_Tune(int channel) {\n  ui_Show(channel);\n}\n' >"$tree/cp/tuner.cpp"
printf 'int g_shown;\nvoid ui_Show(int screen) { g_shown = screen; }\nvoid ui_Hide() { g_shown = 0; }\n' \
  >"$tree/ui/popups.cpp"
allow() { { echo '# planted'; printf '%s\n' "$@"; } >"$tree/scripts/layers_allow.txt"; }
allow ""
expect objects "a clean tree of subsystems" ""

printf '#pragma once\nvoid ui_Hide();\n' >"$tree/cp/scan.h"
printf '#include "cp/scan.h"\n\nvoid cp_ScanStop() {\n  ui_Hide();\n}\n' >"$tree/cp/scan.cpp"
expect objects "an undeclared upward call between subsystems" \
  "cp/scan.cpp:4: cp/ takes ui_Hide() from ui/ without declaring it in cp/upcalls.h"
allow "cp/ ui_Hide"
expect objects "an upward call the allow-list holds" ""
rm "$tree/cp/scan.h" "$tree/cp/scan.cpp"
expect objects "an allow-list line for a call that is gone" \
  "scripts/layers_allow.txt:2: cp/ no longer takes ui_Hide from a later layer undeclared (gone or declared): drop the line"
echo "planted upward symbols caught, with objects and with unity batches, in the foundation and between subsystems"
