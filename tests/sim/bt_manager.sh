#!/usr/bin/env bash
# The Bluetooth manager from the board control line, on the virtual clock
# with a fresh state directory and no remote device: `bt 1` starts it, `bt 4`
# runs the automatic cycle, which powers Bluetooth (status 1, reason 1),
# takes in the paired list (reason 0) and, nothing being kept, ends (reason
# 11, value 0). `bt 19 5` asks for a position the kept list lacks: notice 19
# and the radio runs on; so do an unknown command and a bad PIN entry.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '3 bt 1\n3.5 bt 4\n8 bt 19 5\n8.5 bt 0\n8.6 bt 200 7\n8.7 bt 18\n9 bt x\n' >"$work/script"
out=$("$sim" --virtual --run-for 11 --state "$work/s" "${ports[@]}" --board-script "$work/script")
on=$(line_of 'kr5100: bluetooth controller BCM4329')
powering=$(line_of "kr5100: bt status 1 reason 1 link 1 value 0 name ''")
paired=$(line_of "kr5100: bt status 11 reason 0 link 0 value 0 name ''")
ended=$(line_of "kr5100: bt status 11 reason 11 link 0 value 0 name ''")
[ -n "$on" ] || fail "the controller did not come on"
[ -n "$powering" ] && [ -n "$paired" ] && [ -n "$ended" ] || fail "missing status reports"
[ "$powering" -lt "$paired" ] && [ "$paired" -lt "$ended" ] || fail "status reports out of order"
[ "$(count 'kr5100: bt notice 19 value 19')" = 1 ] || fail "position 5 not refused"
[ "$(count 'kr5100: bt notice 19 value 0')" = 1 ] || fail "command 0 not refused"
[ "$(count 'kr5100: bt notice 19 value 200')" = 1 ] || fail "command 200 not refused"
[ "$(count 'kr5100: board: bad bt command')" = 1 ] || fail "an unparsable command was not answered bad"
if grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; then fail "the radio stopped"; fi
echo "bt manager: ok"
