#!/usr/bin/env bash
# The requests the PERS task posts to the CP task through its request slots,
# walked in the simulator with --print-faults: an alert (slot 0's job and its
# steps) at 3 s and an emergency at 12 s on a fresh radio. Every request the
# CP task receives is parsed and answered, so the run logs no fault 5033 (a
# request body the CP task could not read), no request slot's supervision
# stops the radio (no reset), and it exits 0. The fault lines have their
# form; a run with a fatal stop prints the faults of the boot it ended.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

rc=0
out=$("$sim" --virtual --state "$state" "${ports[@]}" --run-for 30 --alert-after 3 --emergency-after 12 \
  --print-faults) || rc=$?
[ "$rc" = 0 ] || fail "the run exited $rc"
[ -n "$(line_of 'kr5100: boot 1: tasks released')" ] || fail "the radio did not start"
[ -n "$(line_of 'kr5100: alert activation 2')" ] || fail "no alert activation"
[ -n "$(line_of 'kr5100: emergency started kind 0')" ] || fail "no emergency start"
if grep -q '^kr5100: reset: ' <<<"$out"; then fail "a restart during the run"; fi
if grep -q '^kr5100: fault 5033 ' <<<"$out"; then fail "a request body the CP task refused as unreadable"; fi
bad=$(grep '^kr5100: fault ' <<<"$out" | grep -v -E '^kr5100: fault [0-9]+ pc 0x[0-9a-f]{8} aux [0-9]+ [0-9]+ at [0-9]+\.[0-9]{3} s$' || true)
[ -z "$bad" ] || fail "fault lines not in their form: $bad"
[ -n "$(line_of 'kr5100: stopped at 30.000 s radio time')" ] || fail "the run did not reach its end"

# Without the option no fault line is printed.
out=$("$sim" --virtual --state "$state" "${ports[@]}" --run-for 5)
if grep -q '^kr5100: fault ' <<<"$out"; then fail "fault lines without --print-faults"; fi
echo "signalling requests: ok"
