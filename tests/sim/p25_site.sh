#!/usr/bin/env bash
# The P25 site model in the simulator: with --p25-site the power-up selects
# the factory trunked entry; the hunt, its trunked channel table empty,
# learns the site on the fallback frequency, registers, affiliates and is in
# service on the scenario's site (RFSS 1, site 1) within 30 radio seconds.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

out=$("$sim" --virtual --run-for 30 --state "$state" --port-base "$base" --p25-site)
registered=$(line_of 'kr5100: registered unit 000001 system 123 wacn ABCDE site 1')
affiliated=$(line_of 'kr5100: affiliated group 1')
in_service=$(line_of 'kr5100: trunking in service, site 1 rfss 1')
[ -n "$registered" ] || fail "no registered line"
[ -n "$affiliated" ] || fail "no affiliated line"
[ -n "$in_service" ] || fail "no in-service line"
[ "$registered" -lt "$in_service" ] || fail "in service before registered"
# The radio comes back to the control channel from the site's data channel
# (its packet data bearer), which shows the in-service line again: every one
# names the site, and the radio registers once.
[ "$(grep -c '^kr5100: trunking in service' <<<"$out")" -eq "$(grep -c '^kr5100: trunking in service, site 1 rfss 1$' <<<"$out")" ] ||
  fail "an in-service line of another site"
[ "$(grep -c '^kr5100: registered unit' <<<"$out")" -eq 1 ] || fail "more than one registered line"
echo ok
