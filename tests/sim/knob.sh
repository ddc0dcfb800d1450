#!/usr/bin/env bash
# The channel knob on the factory codeplug: the knob's positions 1..3 are the
# zone's channels "CHANNEL 1".."CHANNEL 3" (table 0x1DA). A move settles for
# 250 ms, is stored (`selector 0 position <p>`), and the engine asks the
# PERS task for the position's channel (0x1C7E type 2), which selects it:
# the radio goes to that channel (CHANNEL 3 is the trunked one) and the home
# screen shows its name. A position without a channel (9) is refused (the
# refusal's popup) and changes nothing. The knob's position at start selects
# nothing: the power-up selection's channel stays until the knob moves. A
# zone chosen again returns to the knob's channel.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

{
  press_at 6 30  # closes the start-up popup
  echo '7 knob 2'
  echo '9 display'
  echo '9.1 display texts visible'
  echo '10 knob 3'
  echo '12 display texts visible'
  echo '13 knob 9'
  echo '17 display texts visible'
} >"$work/script"
out=$("$sim" --virtual --run-for 18 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
grep -q '^kr5100: reset:' <<<"$out" && fail "the radio restarted"
p2=$(line_of 'kr5100: selector 0 position 2')
[[ -n $p2 ]] || fail "the knob's position 2 was not stored"
seen 1 "CHANNEL 2" || fail "the home screen does not show CHANNEL 2"
glass_check "$out" knob_channel_2.png
[[ -n $(line_of 'kr5100: selector 0 position 3') ]] || fail "the knob's position 3 was not stored"
p3=$(line_of 'kr5100: selector 0 position 3')
tail -n +"$p3" <<<"$out" | grep -q '^kr5100: trunked status ' || fail "position 3 did not go to the trunked channel"
seen 2 "CHANNEL 3" || fail "the home screen does not show CHANNEL 3"
p9=$(line_of 'kr5100: selector 0 position 9')
[[ -n $p9 ]] || fail "the knob's position 9 was not stored"
after=$(tail -n +"$p9" <<<"$out" | grep -c -E '^kr5100: (channel context|channel [0-9]+ running|trunked status|data link)' || true)
((after == 0)) || fail "a position without a channel changed the channel"
seen 3 "CHANNEL 3" || fail "a position without a channel changed the home screen"

# Only a move selects: a start whose power-up selection takes another entry
# (entry 1, "CHANNEL 2") keeps it with the knob at position 1, and the knob
# then selects as before, position 1 too once it has moved away.
{
  press_at 6 30
  echo '7 display texts visible'
  echo '8 knob 3'
  echo '10 display texts visible'
  echo '11 knob 1'
  echo '13 display texts visible'
} >"$work/script2"
out=$("$sim" --virtual --run-for 14 --state "$work/entry" "${ports[@]}" --power-up-entry 1 --board-script "$work/script2")
grep -q '^kr5100: reset:' <<<"$out" && fail "the radio restarted"
seen 1 "CHANNEL 2" || fail "the knob's position at start overrode the power-up selection"
seen 2 "CHANNEL 3" || fail "a move to position 3 did not select CHANNEL 3"
seen 3 "CHANNEL 1" || fail "a move back to position 1 did not select CHANNEL 1"
# The knob's channel follows a zone change: with the knob at 3 the channel
# list takes CHANNEL 2; choosing the zone again in the zone list (the menu's
# "Zones", select) makes the knob's request again in that zone, so the radio
# goes back to the knob's CHANNEL 3, not to the zone's first channel.
{
  echo '7 knob 3'
  press_at 9 30
  press_at 10 4
  press_at 10.5 4
  press_at 11 31
  press_at 12 4
  press_at 13 31
  echo '13.5 display texts visible'
  press_at 15 30
  press_at 16 4
  press_at 17 31
  press_at 18 31
  echo '19 display texts visible'
} >"$work/script3"
out=$("$sim" --virtual --run-for 20 --state "$work/zone" "${ports[@]}" --board-script "$work/script3")
grep -q -E '^kr5100: (reset:|fatal)' <<<"$out" && fail "the radio restarted or stopped"
seen 1 "CHANNEL 2" || fail "the channel list did not take CHANNEL 2"
seen 2 "CHANNEL 3" || fail "choosing the zone did not return to the knob's CHANNEL 3"
echo ok
