#!/usr/bin/env bash
# --codeplug-field names the instance before a colon (0..3), instance 1
# without one. A malformed value or an instance past 3 is refused before the
# start (exit 2, the form named); a field the named instance lacks stops the
# factory codeplug (exit 1, the field, record and instance named), and
# field 0x20E01 lives in instance 2, not in instance 1. Set in instance 2,
# the binding entry of button 0's short press becomes a direct action
# (mode 1, value 1: action record 1, the alert outputs' toggle, whose light
# shows popup 51, "Talkaround on"): the press runs it and no longer locks
# the keypad.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

for bad in 4:0x20E01.2=1 x:0x20E01.2=1 12:0x20E01.2=1 :0x20E01.2=1 2: 2:20E01.2=1 2-0x20E01.2=1; do
  rc=0
  out=$("$sim" --virtual --run-for 1 --state "$work/bad" "${ports[@]}" --codeplug-field "$bad" 2>&1) || rc=$?
  ((rc == 2)) || fail "'$bad' exited $rc, not 2"
  grep -q -F "kr5100: bad --codeplug-field value '$bad' ([I:]0xID.RECORD=VALUE, I 0..3)" <<<"$out" ||
    fail "'$bad' was not refused by its form"
done

missing() {
  rm -rf "$work/missing"
  rc=0
  out=$("$sim" --virtual --run-for 1 --state "$work/missing" "${ports[@]}" --codeplug-field "$1" 2>&1) || rc=$?
  ((rc == 1)) || fail "'$1' exited $rc, not 1"
  [[ -n $(line_of "kr5100: factory codeplug: no field $2 to set") ]] || fail "'$1' did not name the missing field"
}
missing 2:0x20E01.9=1 '20E01 record 9 in instance 2'
missing 0x20E01.2=1 '20E01 record 2 in instance 1'

{
  press_at 6 30  # closes the start-up popup
  press_at 7 5
  echo '7.3 display texts visible'
} >"$work/script"
out=$("$sim" --virtual --run-for 8 --state "$work/state" "${ports[@]}" --board-script "$work/script" \
  --codeplug-field 2:0x20E01.2=1)
[[ -n $(line_of 'kr5100: factory codeplug written') ]] || fail "no factory codeplug"
seen 1 "Talkaround on" || fail "button 0's short press did not run action record 1"
if seen 1 "Locked"; then fail "button 0's short press still locks the keypad"; fi
echo ok
