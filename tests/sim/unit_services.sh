#!/usr/bin/env bash
# Unit-to-unit services in the simulator: with --p25-site the power-up
# selection's trunked entry is granted once its network runs and loads the
# trunked channel context; the site pages the radio with a call alert from
# unit 0x000123 10 s after it asks to register; the PERS task reports the
# unit service event (type 5, no code) after the registration line, and the
# site hears the radio acknowledge the call alert (0x20, service 0x1F) once.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

out=$("$sim" --virtual --run-for 45 --state "$state" --port-base "$base" --p25-site)
context=$(line_of 'kr5100: channel context: channel 2 network 2 type 3 mode 2')
registered=$(line_of 'kr5100: registered unit 000001 system 123 wacn ABCDE site 1')
event=$(line_of 'kr5100: unit service event 5 code 255 from 000123')
[ -n "$context" ] || fail "no trunked channel context line"
[ -n "$registered" ] || fail "no registered line"
[ -n "$event" ] || fail "no unit service event line"
[ "$registered" -lt "$event" ] || fail "the call alert before the registration"
[ "$(grep -c '^kr5100: unit service event' <<<"$out")" -eq 1 ] || fail "more than one unit service event"
[ "$(grep -c '^kr5100: site heard opcode 20 octets 1F' <<<"$out")" -eq 1 ] || fail "the site did not hear one acknowledgement of the call alert"
if grep -q '^kr5100: call party  ' <<<"$out"; then fail "a call-party line without a party"; fi
echo ok
