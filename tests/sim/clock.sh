#!/usr/bin/env bash
# Setting the date in the simulator through the factory menu, on the virtual
# clock. Once the start-up popup is closed, the idle home screen's first
# soft key (board key 30) opens the menu; next (board key 4) four times
# reaches "Clock" and select (board key 31) opens its date entry on the
# clock's date (the factory default, 1 January 2021, day first as 0x22622
# is 0). Day down three times, select, month up once (board key 3),
# select, year up three times shows "29", "02" and "24"; select on the last
# field sends the date, the PERS task's answer shows "Date set". Back to
# the menu (through the time entry), the date entry opened again takes
# 31 April: "Invalid date".
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

t=6
# press <board key> [times]: each press 0.2 s after the previous one.
press() {
  local i
  for ((i = 0; i < ${2:-1}; i++)); do
    printf '%s key %s down\n%s key %s up\n' "$t" "$1" "$(awk -v t="$t" 'BEGIN { print t + 0.05 }')" "$1"
    t=$(awk -v t="$t" 'BEGIN { print t + 0.2 }')
  done
}
texts() {
  printf '%s display texts\n' "$t"
  t=$(awk -v t="$t" 'BEGIN { print t + 0.2 }')
}
wait_s() { t=$(awk -v t="$t" -v d="$1" 'BEGIN { print t + d }'); }
{
  press 30 && wait_s 0.8 # the start-up popup
  press 30 && press 4 4 && press 31 && wait_s 0.3
  texts # 1: the date entry
  press 4 3 && press 31 && press 3 && press 31 && press 3 3
  texts # 2: 29 02 24
  press 31 && wait_s 0.8
  texts # 3: the answer's popup
  press 30 4 && press 30 && wait_s 0.3
  press 31 && wait_s 0.3
  texts # 4: the date entry again
  press 4 && press 31 && press 3 3 && press 31 && press 31 && wait_s 0.3
  texts # 5: 31 April refused
} >"$work/script"
out=$("$sim" --virtual --run-for 17 --state "$work/state" "${ports[@]}" --board-script "$work/script")
[[ -n $(line_of 'kr5100: engine mode 6') ]] || fail "the engine never reached mode 6"
# The date fields in the order they are drawn (left to right).
fields() { grep -E '"[0-9]{2}"$' <<<"$1" | sort -t' ' -k4,4n | sed -E 's/.*"([0-9]{2})"$/\1/' | tr '\n' ' '; }
entry=$(texts_block 1)
shows "$entry" "Clock" || fail "the menu's Clock row did not open the clock"
[[ $(fields "$entry") == "01 01 21 " ]] || fail "the date entry does not show 01 01 21: $(fields "$entry")"
set=$(texts_block 2)
[[ $(fields "$set") == "29 02 24 " ]] || fail "the fields are not 29 02 24: $(fields "$set")"
shows "$(texts_block 3)" "Date set" || fail "no 'Date set' after the answer"
[[ $(fields "$(texts_block 4)") == "01 01 21 " ]] || fail "the date entry did not open again"
shows "$(texts_block 5)" "Invalid date" || fail "31 April was not refused"
echo ok
