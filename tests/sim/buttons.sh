#!/usr/bin/env bash
# Programmable button 0 on the factory codeplug: its short press is bound to
# the menu function that toggles the keypad lock. Key 5 pressed and released
# in normal operation locks the keypad (the home screen shows text 284's
# words), a second press unlocks it (text 285's words).
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '6 key 5 down\n6.1 key 5 up\n7 display texts\n9 key 5 down\n9.1 key 5 up\n10 display texts\n' >"$work/script"
out=$("$sim" --virtual --run-for 12 --state "$work/state" "${ports[@]}" --board-script "$work/script")
six=$(line_of 'kr5100: engine mode 6')
[[ -n $six ]] || fail "the engine never reached mode 6"
locked=$(grep -n -m1 -E '"Locked"$' <<<"$out" | cut -d: -f1 || true)
unlocked=$(grep -n -m1 -E '"Unlocked"$' <<<"$out" | cut -d: -f1 || true)
[[ -n $locked ]] || fail "the first press did not lock the keypad"
[[ -n $unlocked ]] || fail "the second press did not unlock the keypad"
((six < locked && locked < unlocked)) || fail "lock and unlock out of order"
echo ok
