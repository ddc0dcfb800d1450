#!/usr/bin/env bash
# The keypad lock on the factory codeplug. Button 0 (board key 5) carries
# it: a short press locks (popup "Locked", the padlock in the status bar and
# the home notice "Keypad locked"); locked, a digit key shows "Keypad
# locked" and opens no number entry, the menu key opens no menu, and the
# transmit key still transmits; a second short press unlocks ("Unlocked",
# the home screen as before) and the digit key opens the number entry
# again. Held 2 s, button 0 reports its long press at 750 ms and runs its
# long-press function (it opens a list, empty on the factory radio: "List
# empty"), not the short press's lock. Locked again
# and started anew on the same state, the radio comes up locked.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

{
  press_at 6 30  # closes the start-up popup
  press_at 7 5   # locks
  echo '7.3 display texts visible'
  echo '10 display'
  press_at 11 11  # digit 1
  echo '11.3 display texts visible'
  press_at 14 30  # the menu key
  echo '14.3 display texts visible'
  echo '17 key 0 down'
  echo '18 key 0 up'
  press_at 20 5  # unlocks
  echo '20.3 display texts visible'
  echo '23 display'
  press_at 24 11
  echo '24.3 display texts visible'
  press_at 25 30  # key 13 deletes the digit: the entry closes
  echo '28 key 5 down'
  echo '30 key 5 up'
  echo '30.3 display texts visible'
  press_at 33 5  # locks again for the next start
} >"$work/script"
out=$("$sim" --virtual --run-for 35 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
grep -q '^kr5100: reset:' <<<"$out" && fail "the radio restarted"
seen 1 "Locked" || fail "the short press did not lock the keypad"
glass_check "$out" keypad_locked.png
seen 2 "Keypad locked" || fail "a locked digit key did not say the keypad is locked"
if seen 2 "Call"; then fail "a locked digit key opened the number entry"; fi
if seen 3 "Menu"; then fail "the locked menu key opened the menu"; fi
grep -q '^kr5100: transmitting channel 0 ' <<<"$out" || fail "the locked radio did not transmit"
seen 4 "Unlocked" || fail "the second short press did not unlock the keypad"
glass_check "$out" keypad_unlocked.png 2
seen 5 "Call" || fail "the unlocked digit key did not open the number entry"
# The long press: action 3 while the button is down, then the release.
long=$(line_of 'kr5100: key 17 action 3')
[[ -n $long ]] || fail "holding button 0 gave no long press"
short_after=$(tail -n +"$long" <<<"$out" | grep -m1 -n -x 'kr5100: key 17 action 2' | cut -d: -f1 || true)
release_after=$(tail -n +"$long" <<<"$out" | grep -m1 -n -x 'kr5100: key 17 action 1' | cut -d: -f1 || true)
[[ -n $release_after ]] || fail "no release after the long press"
[[ -z $short_after || $short_after -gt $release_after ]] || fail "the long press also reported a short press"
seen 6 "List empty" || fail "the long press did not run its function"
if seen 6 "Locked"; then fail "the long press also toggled the lock"; fi

# Started again on the same state: locked (NV item 47).
# The menu key that closes the start-up popup is held by the lock: its popup
# says so and goes.
printf '6 key 30 down\n6.1 key 30 up\n6.3 display texts visible\n9 display\n' >"$work/script2"
printf '10 key 11 down\n10.1 key 11 up\n10.3 display texts visible\n' >>"$work/script2"
out=$("$sim" --virtual --run-for 11 --state "$work/state" "${ports[@]}" --board-script "$work/script2")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the second start never reached mode 6"
seen 1 "Keypad locked" || fail "the radio did not come up locked"
glass_check "$out" keypad_locked.png
seen 2 "Keypad locked" || fail "the restarted locked radio let a digit key through"
if seen 2 "Call"; then fail "the restarted locked radio opened the number entry"; fi
echo ok
