#!/usr/bin/env bash
# Power-down and the error display in the simulator on the factory
# codeplug. The power control (board key 2, key 25) held past 750 ms in
# normal operation asks for power-off: the engine powers down (mode 1), is
# off (mode 12) once the UILOW task has confirmed, and the PERS task's
# power-down takes the radio down; the simulated board sits in its dock, so
# the shutdown loop restarts it into the boot loader. A fatal stop's crash record at the next start takes the crash path
# and restarts through the boot loader without the error screen (the
# factory's 0x12200 is 1).
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '8 key 2 down\n9.5 key 2 up\n' >"$work/script"
# The power-down ends in a restart into the boot loader.
out=$("$sim" --virtual --run-for 15 --state "$work/off" "${ports[@]}" --board-script "$work/script" \
  --expect-reset boot-loader)
six=$(line_of 'kr5100: engine mode 6')
one=$(line_of 'kr5100: engine mode 1')
twelve=$(line_of 'kr5100: engine mode 12')
[[ -n $six && -n $one && -n $twelve ]] || fail "the engine did not go from mode 6 through 1 to 12"
((six < one && one < twelve)) || fail "the modes out of order"
down=$(line_of 'kr5100: reset: boot loader')
[[ -n $down ]] || fail "the radio did not go down"
((twelve < down)) || fail "the radio went down before the engine was off"

out=$("$sim" --virtual --run-for 4 --fatal-after 2 --expect-reset fatal --state "$work/fatal" "${ports[@]}")
grep -q '^kr5100: boot 2: crash path$' <<<"$out" || fail "the second boot did not take the crash path"
[ "$(grep -A1 '^kr5100: boot 2: crash path$' <<<"$out" | tail -1)" = "kr5100: reset: boot loader" ] ||
  fail "the crash path did not restart into the boot loader"
[[ -z $(line_of 'kr5100: engine mode 11') ]] || fail "the error screen was shown"
echo ok
