#!/usr/bin/env bash
# The status bar in the simulator on the factory codeplug: once the battery
# gauge has reported, the bar draws the battery glyph (a character 0x90..0x98
# of the icon font on the bar's icon row, y 8 on the 128 x 64 panel), and the
# panel's top rows hold the bar (not white).
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '7 display texts\n7 display\n' >"$work/script"
out=$("$sim" --virtual --run-for 8 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 4') ]] || fail "the engine never reached mode 4"
texts=$(grep -E '^kr5100: board: text ' <<<"$out" | sed 's/^kr5100: board: //')
grep -q -E '^text -?[0-9]+ 8 [0-9]+ "\\x9[0-8]"$' <<<"$texts" || fail "no battery glyph on the status bar's row"
# A text the codeplug lacks draws as "Err2".."Err4"; by 7 s the GPS
# receiver's silence notice is up (no receiver talks on the simulator).
if grep -q -E '"Err[234]' <<<"$texts"; then fail "a screen shows a missing text"; fi
grep -q -F '"No GPS data"' <<<"$texts" || fail "no GPS silence notice"
rows=$(grep '^kr5100: board: |' <<<"$out" | sed 's/^kr5100: board: //')
[[ -n $rows ]] || fail "no display rows"
top=$(head -1 <<<"$rows")
[[ $top == *"#"* ]] || fail "the status bar's top row is white"
echo ok
