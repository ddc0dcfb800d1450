#!/usr/bin/env bash
# The clock in the simulator on the factory codeplug, on the virtual clock:
# programmable button 5 (board key 10) is bound to the menu function that
# opens the clock view. After the start-up popup is closed (the left soft
# key, board key 30), its press shows the clock's title, the time as hour,
# minute and second with the AM/PM text and the weekday; the left soft key
# closes the view again.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '6 key 30 down\n6.1 key 30 up\n7 key 10 down\n7.1 key 10 up\n8 display texts\n9 key 30 down\n9.1 key 30 up\n10 display texts\n' \
  >"$work/script"
out=$("$sim" --virtual --run-for 11 --state "$work/state" "${ports[@]}" --board-script "$work/script")
six=$(line_of 'kr5100: engine mode 6')
[[ -n $six ]] || fail "the engine never reached mode 6"
# The two 'display texts' answers: the clock view's texts, then the home's.
blocks() { awk '/^kr5100: board: text /{t = t $0 "\n"} /^kr5100: board: ok$/{if (t != "") {print t "--"; t = ""}}' <<<"$out"; }
first=$(blocks | awk 'BEGIN{RS="--\n"} NR==1')
last=$(blocks | awk 'BEGIN{RS="--\n"} NR==2')
grep -q -E '^kr5100: board: text [0-9]+ [0-9]+ [0-9]+ "Clock"$' <<<"$first" || fail "no clock title in the view"
for field in '"[0-9]{1,2}"' '":"' '"[0-9]{2}"' '"(AM|PM)"' '"(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)"'; do
  grep -q -E "^kr5100: board: text [0-9]+ [0-9]+ [0-9]+ $field\$" <<<"$first" || fail "the view lacks $field"
done
[[ -n $last ]] || fail "no texts after the left soft key"
if grep -q -E '"(Clock|AM|PM)"$' <<<"$last"; then fail "the view did not close on the left soft key"; fi
echo ok
