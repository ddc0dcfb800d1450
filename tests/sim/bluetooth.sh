#!/usr/bin/env bash
# Bluetooth power-up in the simulator, on the virtual clock with a fresh
# state directory: `bt on` on the board control line powers the module, the
# controller model comes on the line, the chip is detected and loaded, the
# host stack starts and the power call-back answers 0. With no module
# fitted the call-back answers 7 and the radio keeps running. With
# --bt-snoop the capture shows the start-up's HCI commands to btmon.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '3 bt on\n' >"$work/script"

out=$("$sim" --virtual --run-for 8 --state "$work/bcm" "${ports[@]}" --board-script "$work/script" --bt-snoop)
released=$(line_of 'kr5100: boot 1: tasks released')
answered=$(line_of 'kr5100: board: ok')
on=$(line_of 'kr5100: bluetooth controller BCM4329')
result=$(line_of 'kr5100: bluetooth power result 0')
[ -n "$answered" ] || fail "bt on was not answered ok"
[ -n "$on" ] || fail "the controller did not come on"
[ -n "$result" ] || fail "no power result 0"
[ "$released" -lt "$answered" ] && [ "$answered" -lt "$on" ] && [ "$on" -lt "$result" ] || fail "out of order"
[ "$(count 'kr5100: bluetooth power result 0')" = 1 ] || fail "more than one power result"

command -v btmon >/dev/null || fail "btmon is missing (scripts/setup-deps.sh tests installs bluez)"
mon=$(btmon -r "$work/bcm/bt-hci.snoop" 2>&1) || fail "btmon -r refused the capture: $mon"
for what in "Reset (0x03|0x0003)" "Read Local Version Information (0x04|0x0001)" "0x3f|0x002e"; do
  grep -q -- "$what" <<<"$mon" || { out=$mon; fail "the capture lacks $what"; }
done

out=$("$sim" --virtual --run-for 8 --state "$work/none" "${ports[@]}" --board-script "$work/script" --bt-chip none)
result=$(line_of 'kr5100: bluetooth power result 7')
[ -n "$result" ] || fail "no power result 7 without a module"
if grep -q '^kr5100: bluetooth power result 0' <<<"$out"; then fail "powered on without a module"; fi
if grep -q 'fatal\|restart' <<<"$out"; then fail "the radio stopped"; fi
echo "bluetooth: ok"
