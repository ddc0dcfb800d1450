#!/usr/bin/env bash
# An alert request in the simulator: --alert-after sends the PERS task the
# user interface's request for slot 0 at that radio time of the first boot.
# On the factory codeplug slot 0 is the radio's push-to-talk source: its job
# keys the selected conventional channel and holds it while the slot is on,
# so the first activation (code 2) is printed once, after the start-up, no
# slot report follows and the run exits 0. Without the option, or with a time past the
# run, no alert line is printed; a time that is not a plain number is
# refused.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

rc=0
out=$("$sim" --virtual --state "$state" "${ports[@]}" --alert-after 3 --run-for 6) || rc=$?
[ "$rc" = 0 ] || fail "the run with an alert request exited $rc"
released=$(line_of 'kr5100: boot 1: tasks released')
activation=$(line_of 'kr5100: alert activation 2')
[ -n "$activation" ] || fail "no alert activation line"
[ "$released" -lt "$activation" ] || fail "the activation came before the start-up ended"
[ "$(count 'kr5100: alert activation 2')" = 1 ] || fail "more than one first activation"
if grep -q '^kr5100: alert slot ' <<<"$out"; then fail "a slot report while the slot is on"; fi
if grep -q '^kr5100: alert activation 3' <<<"$out"; then fail "a last-off activation without an off"; fi

for extra in "" "--alert-after 7"; do
  # shellcheck disable=SC2086
  out=$("$sim" --virtual --run-for 6 --state "$state" "${ports[@]}" $extra)
  if grep -q '^kr5100: alert' <<<"$out"; then fail "an alert line without an alert request (${extra:-no option})"; fi
done

rc=0
out=$("$sim" --virtual --run-for 6 --state "$state" "${ports[@]}" --alert-after 3s 2>&1) || rc=$?
[ "$rc" = 2 ] || fail "--alert-after 3s was not refused (exit $rc)"
echo "alert: ok"
