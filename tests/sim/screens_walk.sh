#!/usr/bin/env bash
# The screen walk: every screen the factory codeplug's menu tree reaches from
# the idle home screen, and the home screen's own, each against a reviewed
# golden picture of the glass (tests/sim/golden/walk_*.txt), on the virtual
# clock in one run. Each step presses the keys that open the next screen,
# then takes the glass and the texts on it ('display' and 'display texts
# visible') at a quiet time: after any animation, before any timeout.
# Closing a screen is checked by the glass of the screen below, which must
# equal that screen's golden again (no stale title, nothing of the closed
# screen left).
#
# Board keys: 30 and 31 the left (back) and right (select) soft keys, 3 and
# 4 previous and next, 11 the keypad's 1, 5 programmable button 0 (the
# keypad lock), 0 the transmit key.
#
# The walk: the start-up popup; the idle home screen with "Menu" over the
# key that opens the menu; the menu (its title and rows in the layout's
# bold menu font); the Settings folder; its choice lists "Display mode" and
# "Keypad tone"; the brightness dialog; Zones and Channels (service lists
# with their title in the top bar); the number entry of the keypad; the
# keypad lock's popups and the locked home screen; the position screen
# (title bar with the fix state, its first two pages, no fix); the clock's
# date entry, its refusal of 31 February and its time entry; the popups a
# transmission brings at its start and its end, and the home screen after
# it, the same as before the call; and, in runs of their
# own, the network list (registered on the P25 site model: the menu offers
# "Network list" only in radio mode 2) and the service modes' screens: '*'
# programming (B), '%' test (A) and '$' key-fill (C).
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

# shot <time> <golden>: the glass and its visible texts at that time; the
# goldens are compared in order once the run is over.
goldens=()
shot() {
  printf '%s display texts visible\n%s display\n' "$1" "$1" >>"$work/script"
  goldens+=("$2")
}
press() { press_at "$1" "$2" >>"$work/script"; }

: >"$work/script"
shot 5.5 walk_startup_popup.txt
press 6 30                            # closes the start-up popup
shot 6.5 walk_home.txt
press 7 30                            # the menu
shot 7.5 walk_menu.txt
press 8 31                            # Settings
shot 8.5 walk_settings.txt
press 9 31                            # Display mode
shot 9.5 walk_display_mode.txt
press 10 30
shot 10.5 walk_settings.txt           # back on Settings, as it was
press 11 4
press 11.5 31                         # Keypad tone
shot 12 walk_keypad_tone.txt
press 12.5 30
press 13 4
press 13.5 31                         # Brightness
shot 14 walk_brightness.txt
press 17 3
press 17.5 3                          # the cursor back on Display mode
shot 18 walk_settings.txt             # the dialog closed by itself
press 18.5 30
shot 19 walk_menu.txt                 # back on the menu, cursor on Settings
press 19.5 4
press 20 31                           # Zones
shot 20.5 walk_zones.txt
press 21 30
press 21.5 3
shot 22 walk_menu.txt                 # the zone list closed, its title gone
press 22.5 4
press 23 4
press 23.5 31                         # Channels
shot 24 walk_channels.txt
press 24.5 30
press 25 3
press 25.5 3
shot 26 walk_menu.txt                 # the channel list closed, its title gone
press 26.5 30
shot 27 walk_home.txt                 # back home
press 27.5 11                         # the number entry with a 0 (key code 1, the first of "0123456789*#")
shot 28 walk_number_entry.txt
press 28.5 30                         # back clears the entry and closes it
shot 29 walk_home.txt
press 29.5 5                          # button 0 locks the keypad
shot 30.5 walk_keypad_locked.txt      # its popup over the home screen
shot 34 walk_home_locked.txt          # the popup timed out: padlock and notice
press 34.5 5                          # unlocks
shot 35.5 walk_keypad_unlocked.txt
shot 39 walk_home.txt                 # as before the lock
press 39.5 30                         # the menu, cursor on Settings
press 40 4
press 40.5 4
press 41 4
press 41.5 31                         # Position
shot 42.5 walk_position.txt           # its first page: no fix
press 43 4
shot 43.5 walk_position_altitude.txt  # the next page
press 44 30
press 44.5 3
press 45 3
press 45.5 3
shot 46 walk_menu.txt                 # the position screen's title bar gone
press 46.5 4
press 47 4
press 47.5 4
press 48 4
press 48.5 31                         # Clock: the date entry
shot 49.5 walk_clock_date.txt
press 50 4                            # the day down from 01: 31
press 50.5 31
press 51 3                            # the month up from 01: 02
press 51.5 31
shot 52 walk_clock_date_year.txt      # 31 02, the year selected
press 52.5 31                         # 31 February refused
shot 53.5 walk_clock_invalid.txt      # popup "Invalid date"
shot 57 walk_clock_date_year.txt      # the popup gone: the entry as it was
press 57.5 30
press 58 30                           # back to the day
press 58.5 30                         # the clock not set: on to the time entry
shot 59 walk_clock_time.txt
press 59.5 30                         # from the hour: closes
press 60 3
press 60.5 3
press 61 3
press 61.5 3
shot 62 walk_menu.txt                 # the clock's bars gone with it
press 62.5 30
shot 63 walk_home.txt
printf '63.5 key 0 down\n' >>"$work/script"   # the transmit key
shot 64.5 walk_transmit_popup.txt     # the call state's popup
printf '66 key 0 up\n' >>"$work/script"
shot 67 walk_transmit_end_popup.txt   # the call over: its popup
shot 70 walk_home.txt                 # the popup gone: home as before the call

out=$("$sim" --virtual --run-for 71 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
if grep -E '^kr5100: engine mode ' <<<"$out" | tail -1 | grep -v -q -x 'kr5100: engine mode 6'; then
  fail "the engine left mode 6"
fi
# texts_in <n>: the n-th visible texts answer; inside <n> [<name>]: every
# text on the glass has its baseline in rows 0..63 and starts in columns
# 0..127.
texts_in() { texts_block "$1"; }
inside() {
  awk '{ if ($4 < 0 || $4 > 127 || $5 < 0 || $5 > 63) { print; bad = 1 } } END { exit bad }' <<<"$(texts_in "$1")" ||
    fail "a text of screen $1 (${2:-${goldens[$1 - 1]}}) lies outside the glass"
}
pairs=()
for i in "${!goldens[@]}"; do
  n=$((i + 1))
  [[ -n $(texts_in "$n") ]] || fail "no texts on screen $n (${goldens[$i]})"
  inside "$n"
  pairs+=("${goldens[$i]}" "$n")
done
# Every screen against its golden in one pass (each difference shown). A
# screen met again is compared with its golden even while the goldens are
# being rewritten: the first glass of a screen writes it.
python3 "$(dirname "$0")/glass.py" --each "${pairs[@]}" <<<"$out" || { echo "FAIL: the glass differs from its goldens"; exit 1; }
if grep -E '^kr5100: board: text .*"Err[234]' <<<"$out"; then fail "a missing text was drawn"; fi

# The exact checks, screen by screen (numbers as the shots above).
seen 2 "Menu" || fail "idle home: no \"Menu\" over the soft key that opens the menu"
for row in "Settings" "Zones"; do seen 3 "$row" || fail "the menu does not show its row $row"; done
seen 4 "Display mode" || fail "Settings does not show its first row whole"
seen 8 "Brightness" || fail "the brightness dialog is not open"
while read -r t; do
  case $t in
    '"Brightness"' | '"Min"' | '"Max"') ;;
    *) fail "the brightness dialog shows $t of another screen" ;;
  esac
done < <(texts_in 8 | grep -v -E ' 6 "' | sed -E 's/^kr5100: board: text -?[0-9]+ -?[0-9]+ [0-9]+ //')
if seen 8 "Settings"; then fail "the Settings title shows through the brightness dialog"; fi
channels=$(texts_in 13)
for c in "CHANNEL 1" "CHANNEL 2" "CHANNEL 3"; do shows "$channels" "$c" || fail "the channel list lacks $c"; done
if shows "$channels" "Menu"; then fail "the menu shows behind the channel list"; fi
# The list's title lived in the top bar (font 2): gone once the list closed.
if grep -q -E '^kr5100: board: text -?[0-9]+ -?[0-9]+ 2 "(Channels|Zones)"$' <<<"$(texts_in 14)"; then
  fail "the closed list's title is still on the glass"
fi
seen 18 "Locked" || fail "button 0 did not lock the keypad"
seen 19 "Keypad locked" || fail "the locked home screen lacks its notice"
seen 20 "Unlocked" || fail "button 0 did not unlock the keypad"
for t in "Position" "No fix"; do seen 22 "$t" || fail "the position screen's title bar lacks $t"; done
if seen 22 "Menu"; then fail "the menu's title shows through the position screen"; fi
seen 23 "Alt" || fail "next did not turn the position screen to its altitude page"
for t in "Clock" "01" "21"; do seen 25 "$t" || fail "the date entry lacks $t"; done
seen 27 "Invalid date" || fail "31 February was not refused"
grep -q '^kr5100: transmitting channel 0 ' <<<"$out" || fail "the transmit key did not transmit"
seen 32 "Data on" || fail "no popup came with the transmission"
seen 33 "Data off" || fail "no popup came with the end of the transmission"
# Row probes of the layout rules. The top bar over the idle home screen:
# rows 0..9, the home area starting on row 10. The soft-key bar at the
# bottom of the home area: the larger of the label font (7 rows) and the
# arrow font (8) plus twice the layout's line spacing (1), so rows 50..59,
# with row 49 above it and the glass below the area (rows 60..63) clear.
home=$(glass_rows 2)
ink_band "$home" 0 9 60 127 && blank_rows "$home" 10 10 || fail "the top bar is not rows 0..9"
ink_band "$home" 50 59 40 127 || fail "the soft-key bar does not fill rows 50..59"
blank_rows "$home" 49 49 && blank_rows "$home" 60 63 || fail "the soft-key bar is not 10 rows high"
# The channel list takes the soft-key bar down and its window runs from
# below the top bar to the bottom of the home area (rows 10..59): rows of
# 10 (three channels on rows 10..39), the list's background on the rows
# under the bar; nothing of the home screen or the bar shows there, and
# nothing below the area.
channels=$(glass_rows 13)
ink_band "$channels" 40 59 0 127 || fail "the channel list does not reach the bottom of the home area"
blank_rows "$channels" 60 63 || fail "the channel list draws below the home area"
ink_band "$channels" 0 9 0 10 || fail "the channel list's top bar is not rows 0..9"

# On the P25 site model the radio registers (radio mode 2) and the menu
# offers its last root row, "Network list": the dialog of the site's
# networks; back, and the menu up again to Settings gives its golden.
goldens=()
: >"$work/script"
press 6 30
press 30 30
for t in 31 31.5 32 32.5 33; do press "$t" 4; done
press 34 31                           # Network list
shot 35 walk_network_list.txt
press 37.5 30
for t in 38.5 39 39.5 40 40.5; do press "$t" 3; done
shot 41 walk_menu.txt                 # the list's dialog gone
out=$("$sim" --virtual --run-for 42 --state "$work/site" "${ports[@]}" --p25-site --board-script "$work/script")
if grep -E '^kr5100: engine mode ' <<<"$out" | tail -1 | grep -v -q -x 'kr5100: engine mode 6'; then
  fail "the engine left mode 6 on the site"
fi
inside 1
glass_check "$out" walk_network_list.txt 1
inside 2
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_menu.txt 2
seen 1 "01 01 .*" || fail "the network list does not show the site's network"
if seen 1 "Menu"; then fail "the menu's title shows through the network list"; fi

# The service modes' screens: '%' test mode A (mode 7) and '$' key-fill C
# (mode 9), each its one dialog against the golden the dialogs scenario
# reviewed; then '*' programming B (mode 8), its lines at least a font
# height (8 rows) apart and clear of the icon's column.
printf '5 display texts visible\n5 display\n' >"$work/service.script"
service() {
  out=$("$sim" --virtual --run-for 6 --state "$work/service$2" "${ports[@]}" --restart-letter "$1" \
    --board-script "$work/service.script")
  [[ -n $(line_of "kr5100: engine mode $2") ]] || fail "'$1' did not take the engine to mode $2"
  if grep -E '^kr5100: engine mode ' <<<"$out" | tail -1 | grep -v -q -x "kr5100: engine mode $2"; then
    fail "'$1' left mode $2"
  fi
  inside 1 "$3"
  glass_check "$out" "$3"
}
service '%' 7 test_mode.txt
service '$' 9 keyloading_mode.txt
service '*' 8 walk_service_prog.txt
lines=$(texts_in 1 | grep -v -E ' (6|7) "' || true)
[[ $(wc -l <<<"$lines") -ge 3 ]] || fail "the programming-mode screen shows fewer than three lines"
awk 'NR > 1 && $5 - y < 8 { print "lines " y " and " $5 " closer than a font height"; bad = 1 } { y = $5 }
     $4 < 9 { print "a line starts in the icon column: " $0; bad = 1 } END { exit bad }' <<<"$lines" ||
  fail "the programming-mode lines overlap"
echo ok
