#!/usr/bin/env bash
# The factory menu in the simulator, on the virtual clock: once the start-up
# popup is closed, the idle home screen's first soft key (board key 30; the
# factory codeplug binds it to the menu) opens the menu with its "Settings"
# folder; select (board key 31) opens the folder, next (board key 4) moves
# to "Keypad tone", select opens its choice list on the current row "Low";
# next and select choose "High" and close the list, and the list opened
# again shows "High". Back three times returns to the home screen. The
# glass of each screen but the changed list equals the screen walk's golden.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

{
  press_at 6 30
  press_at 7 30
  echo '7.5 display texts visible'
  echo '7.5 display'
  press_at 8 31
  echo '8.5 display texts visible'
  echo '8.5 display'
  press_at 9 4
  press_at 10 31
  echo '10.5 display texts visible'
  echo '10.5 display'
  press_at 11 4
  press_at 11.5 31
  press_at 12 31
  echo '12.5 display texts visible'
  press_at 13 30
  press_at 13.5 30
  press_at 14 30
  echo '14.5 display texts visible'
  echo '14.5 display'
} >"$work/script"
out=$("$sim" --virtual --run-for 15 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
seen 1 "Menu" || fail "the soft key did not open the menu"
seen 1 "Settings" || fail "the menu lacks Settings"
seen 2 "Display mode" || fail "Settings does not show its first row"
seen 3 "Keypad tone" || fail "the keypad tone list is not open"
seen 3 "Low" || fail "the list does not open on the current row Low"
seen 4 "High" || fail "the changed setting is not the list's row"
[[ -n $(texts_block 5) ]] || fail "no texts after the back keys"
if seen 5 "Settings"; then fail "back three times did not return home"; fi
# The glass of each screen against the screen walk's reviewed pictures of
# the same screens: the menu, the Settings folder, the keypad tone list on
# "Low", and the idle home screen after the back keys.
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_menu.txt 1
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_settings.txt 2
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_keypad_tone.txt 3
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_home.txt 4
echo ok
