#!/usr/bin/env bash
# The trunked status in the simulator: with --p25-site the radio registers
# on the site; the PERS task then sees the trunked status 0x2C01 with status
# 0 (registered), the site's Site ID and RFSS ID, the selected talkgroup and
# hunt state 2 (on the control channel), after the registration line. Before
# the registration the status is not 0.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

out=$("$sim" --virtual --run-for 30 --state "$state" --port-base "$base" --p25-site)
registered=$(line_of 'kr5100: registered unit 000001 system 123 wacn ABCDE site 1')
status=$(line_of 'kr5100: trunked status 0 site 1 rfss 1 group 1 hunt 2')
[ -n "$registered" ] || fail "no registered line"
[ -n "$status" ] || fail "no trunked status 0 line"
[ "$registered" -lt "$status" ] || fail "the registered status before the registration"
first=$({ grep -n -m1 '^kr5100: trunked status 0 ' <<<"$out" || true; } | cut -d: -f1)
[ "$first" -gt "$registered" ] || fail "status 0 before the registration"
echo ok
