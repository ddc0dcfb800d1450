#!/usr/bin/env bash
# The brightness dialog in the simulator, on the virtual clock. Once the
# start-up popup is closed, the idle home screen's first soft key (board key
# 30) opens the menu; select (board key 31) opens "Settings", next (board
# key 4) twice reaches "Brightness" and select opens the brightness dialog
# (item 78): its title and the level bar's two end texts over the bar, with
# nothing of the Settings list left on the glass. The dialog closes by
# itself after its display time (close mode 1), back on the Settings list;
# back twice returns to the home screen. (The level steps
# come with the repeating keys 28 and 29, which only a linked unit's or an
# accessory's keypad gives: this board has neither.)
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

{
  press_at 6 30  # the start-up popup
  press_at 7 30
  press_at 8 31
  press_at 9 4
  press_at 10 4
  press_at 11 31
  echo '11.5 display texts visible'
  echo '11.5 display texts'
  echo '11.5 display'
  echo '13.5 display texts visible'
  press_at 14 30
  press_at 14.5 30
  echo '15 display texts visible'
} >"$work/script"
out=$("$sim" --virtual --run-for 16 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
# Each texts answer lists only what is on the glass.
seen 1 "Brightness" || fail "the menu's Brightness row did not open the brightness dialog"
seen 1 "Min" || fail "the level bar's low end text is not on the glass"
seen 1 "Max" || fail "the level bar's high end text is not on the glass"
# The dialog covers the Settings list: its title and its soft keys are not
# on the glass, in the texts nor in the pixels (the golden image: the
# status bar, the dialog's title, the end texts over the bar's frame, and
# nothing below the dialog where the soft-key bar was).
for below in "Settings" "Back" "Go"; do
  if seen 1 "$below"; then fail "the Settings list's \"$below\" shows through the brightness dialog"; fi
done
glass_check "$out" brightness_open.png
# The menu's title "Menu", drawn over by the Settings list's title at the same place.
shows "$(texts_block 2)" "Menu" || fail "the menu's title was not drawn"
if seen 1 "Menu"; then fail "the menu's title, drawn over, is listed as seen"; fi
# The bar: a row of the glass under the end texts with a long lit run (its
# frame).
[[ -n $(grep -E '^kr5100: board: \|\.+#{100,}\.+\|$' <<<"$out") ]] || fail "no level bar drawn"
seen 3 "Settings" || fail "the dialog did not close back to the Settings list"
if seen 3 "Min"; then fail "the dialog did not close after its display time"; fi
[[ -n $(texts_block 4) ]] || fail "no texts after the back keys"
if seen 4 "Settings"; then fail "back twice did not return home"; fi
echo ok
