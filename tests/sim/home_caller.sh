#!/usr/bin/env bash
# The caller on the home screen in the simulator, on the virtual clock: the
# factory radio on its P25 channel (--power-up-entry 1) shows "CHANNEL 2"
# when idle at 7 s; P25 voice from unit 000456 to group 1 at 12.5 s shows
# the caller by its unit ID ("ID 1110", the unit has no alias) under the
# channel at 14 s; after the call the home screen shows the channel alone.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '6 key 30 down\n6.1 key 30 up\n7 display texts\n12.5 air voice 1 000456 5\n14 display texts\n22 display texts\n' >"$work/script"
out=$("$sim" --virtual --run-for 23 --state "$work/state" "${ports[@]}" --board-script "$work/script" --power-up-entry 1)
[ -n "$(line_of 'kr5100: call report group 1 from 000456')" ] || fail "no call report of the caller"
shows "$(texts_block 1)" "CHANNEL 2" || fail "the idle home screen does not show CHANNEL 2"
call=$(texts_block 2)
shows "$call" "ID 1110" || fail "the received call does not show the caller's unit ID"
after=$(texts_block 3)
shows "$after" "CHANNEL 2" || fail "the home screen does not show CHANNEL 2 after the call"
if shows "$after" "ID 1110"; then fail "the caller stays on the home screen after the call"; fi
if grep -q '^kr5100: reset:' <<<"$out"; then fail "the radio reset"; fi
echo "home_caller: ok"
