#!/usr/bin/env bash
# A factory radio shows words on every screen a user reaches, never a
# missing-text marker: on the virtual clock with a fresh state directory it
# boots to engine mode 6, the start-up popup is closed (board key 30), the
# transmit key (board key 0) is pressed and released, the menu opens (key
# 30) and each folder and list it reaches is opened (select, key 31) and
# closed again (back, key 30), moving with next (key 4): Settings with its
# three settings, Zones, Channels, Position, Clock; then programmable button
# 0 (board key 5) locks and unlocks the keypad. The screens' texts are read
# at each step. Passes when no 'kr5100: text missing' line and no "Err2",
# "Err3" or "Err4" text appears in the whole run, the lock popups show the
# factory words of texts 284 ("Locked") and 285 ("Unlocked"), and the radio
# neither stops nor restarts.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

# open_close <s>: select at s (opens the row), texts, back 1 s later.
open_close() {
  press_at "$1" 31
  echo "$(awk -v t="$1" 'BEGIN { print t + 0.6 }') display texts"
  press_at "$(awk -v t="$1" 'BEGIN { print t + 1 }')" 30
}
{
  echo '6 display texts'
  press_at 6.2 30
  echo '6.8 display texts'
  echo '7 key 0 down'
  echo '7.5 display texts'
  echo '7.8 key 0 up'
  echo '8.5 display texts'
  echo '11 display texts'
  # The menu: Settings (Display mode, Keypad tone, Brightness), back to the
  # menu; Zones, Channels, Position, Clock; back home.
  press_at 12 30
  echo '12.5 display texts'
  press_at 13 31
  echo '13.5 display texts'
  open_close 14
  press_at 15.5 4
  open_close 16
  press_at 17.5 4
  open_close 18
  press_at 19.5 30
  echo '20 display texts'
  press_at 20.5 4
  open_close 21
  press_at 22.5 4
  open_close 23
  press_at 24.5 4
  open_close 25
  press_at 26.5 4
  open_close 27
  press_at 28.5 30
  echo '29 display texts'
  # The keypad lock toggled by programmable button 0.
  press_at 30 5
  echo '30.5 display texts'
  press_at 33 5
  echo '33.5 display texts'
} >"$work/script"
out=$("$sim" --virtual --run-for 35 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
if grep -q '^kr5100: \(reset\|stopped\|fatal\):' <<<"$out"; then fail "the radio stopped or restarted"; fi
if grep -q '^kr5100: boot [2-9]' <<<"$out"; then fail "the radio booted again"; fi
[[ -n $(grep -m1 '^kr5100: transmitting channel' <<<"$out" || true) ]] || fail "the transmit key did not key the radio"
if grep -q '^kr5100: text missing ' <<<"$out"; then fail "a screen fetched a text the factory codeplug lacks"; fi
if grep -q -E '^kr5100: board: text .*"Err[234]' <<<"$out"; then fail "a screen shows a missing-text marker"; fi
if grep -q '^kr5100: board script line' <<<"$out"; then fail "the board script did not run to its end"; fi
# Every step drew texts; the walk reached each screen it opens.
(($(grep -c '^kr5100: board: ok$' <<<"$out") >= 20)) || fail "display texts did not answer at every step"
walked=$(awk '/^kr5100: board: text /' <<<"$out")
for want in Menu Settings "Display mode" "Keypad tone" Brightness Zones "ZONE 1" Channels "CHANNEL 1"; do
  shows "$walked" "$want" || fail "the walk never showed \"$want\""
done
locked=$(grep -n -m1 -E '^kr5100: board: text .*"Locked"$' <<<"$out" | cut -d: -f1 || true)
unlocked=$(grep -n -m1 -E '^kr5100: board: text .*"Unlocked"$' <<<"$out" | cut -d: -f1 || true)
[[ -n $locked ]] || fail "the lock popup does not show text 284's words"
[[ -n $unlocked ]] || fail "the unlock popup does not show text 285's words"
((locked < unlocked)) || fail "lock and unlock out of order"
echo ok
