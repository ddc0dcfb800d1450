#!/usr/bin/env bash
# The zone and channel lists in the simulator, on the virtual clock, against
# the factory codeplug (zone 1 "ZONE 1" with the channels "CHANNEL 1" to
# "CHANNEL 3"): the menu's first soft key (board key 30) opens the menu;
# next (board key 4) moves to "Zones" and select (board key 31) opens the
# zone list on "ZONE 1"; select takes the zone and returns home. The menu
# again, two nexts to "Channels" and select open the zone's channel list with
# its three names; next and select take "CHANNEL 2", and the home screen
# shows it. The glass of both lists equals the screen walk's golden.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

{
  press_at 6 30
  press_at 7 30
  echo '7.5 display texts'
  press_at 8 4
  press_at 9 31
  echo '9.5 display texts'
  echo '9.5 display'
  press_at 10 31
  echo '10.5 display texts'
  press_at 11 30
  press_at 12 4
  press_at 12.5 4
  press_at 13 31
  echo '13.5 display texts'
  echo '13.5 display'
  press_at 14 4
  press_at 15 31
  echo '15.5 display texts'
} >"$work/script"
out=$("$sim" --virtual --run-for 16 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
menu=$(texts_block 1)
shows "$menu" "Menu" || fail "the soft key did not open the menu"
zones=$(texts_block 2)
shows "$zones" "Zones" || fail "the zone list has not its title"
shows "$zones" "ZONE 1" || fail "the zone list does not show ZONE 1"
home=$(texts_block 3)
if shows "$home" "Zones"; then fail "selecting the zone did not return home"; fi
channels=$(texts_block 4)
for c in "CHANNEL 1" "CHANNEL 2" "CHANNEL 3"; do
  shows "$channels" "$c" || fail "the channel list lacks $c"
done
home=$(texts_block 5)
if shows "$home" "CHANNEL 1|CHANNEL 3"; then fail "the channel list did not close"; fi
shows "$home" "CHANNEL 2" || fail "the home screen does not show the chosen channel"
# The two lists' glass against the screen walk's reviewed pictures of them.
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_zones.txt 1
KR_GOLDEN_UPDATE=0 glass_check "$out" walk_channels.txt 2
echo ok
