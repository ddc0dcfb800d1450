#!/usr/bin/env bash
# An emergency in the simulator: --emergency-after sends the PERS task the
# user interface's emergency intent at that radio time of the first boot; the
# procedure's start (kind 0) and its channel check status (code 0, word 4)
# are printed once each, in that order, after the start-up, and the run
# exits 0; run long enough, the procedure's end (code 2) follows once. Without the option, or with a time past the run, no emergency
# line is printed; a time that is not a plain number is refused.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

# Runs the simulator with the given options (an emergency among them): the
# run exits 0 and prints the start, then the channel check status, once each,
# after the start-up. Leaves out, started and status for more checks.
run_emergency() {
  rc=0
  out=$("$sim" --virtual --state "$state" "${ports[@]}" "$@") || rc=$?
  [ "$rc" = 0 ] || fail "the run with an emergency ($*) exited $rc"
  released=$(line_of 'kr5100: boot 1: tasks released')
  started=$(line_of 'kr5100: emergency started kind 0')
  status=$(line_of 'kr5100: emergency status 0 word 4')
  [ -n "$started" ] || fail "no emergency start line"
  [ -n "$status" ] || fail "no emergency status line"
  [ "$released" -lt "$started" ] || fail "the emergency came before the start-up ended"
  [ "$started" -lt "$status" ] || fail "the status came before the start"
  [ "$(count 'kr5100: emergency started kind 0')" = 1 ] || fail "more than one emergency start"
  [ "$(count 'kr5100: emergency status 0 word 4')" = 1 ] || fail "more than one channel check status"
}

run_emergency --run-for 6 --emergency-after 3

# The whole procedure on the default boot's conventional entry 0: the
# channel step starts its activity, the alarm ends at once acknowledged (the
# channel takes no alarm request and is not P25 digital) and the factory
# profile runs no cycles, so the exit reports code 2 with word 4 once.
run_emergency --run-for 25 --emergency-after 5
ended=$(line_of 'kr5100: emergency status 2 word 4')
[ -n "$ended" ] || fail "no end status 2 word 4"
[ "$status" -lt "$ended" ] || fail "the end came before the channel check status"
[ "$(grep -c '^kr5100: emergency status 2 word ' <<<"$out" || true)" = 1 ] || fail "not exactly one end status"
[ "$(count 'kr5100: emergency status 4 word 4')" = 0 ] || fail "the channel step's activity was refused"

for extra in "" "--emergency-after 7"; do
  # shellcheck disable=SC2086
  out=$("$sim" --virtual --run-for 6 --state "$state" "${ports[@]}" $extra)
  if grep -q '^kr5100: emergency' <<<"$out"; then fail "an emergency line without an emergency (${extra:-no option})"; fi
done

rc=0
out=$("$sim" --virtual --run-for 6 --state "$state" "${ports[@]}" --emergency-after 3s 2>&1) || rc=$?
[ "$rc" = 2 ] || fail "--emergency-after 3s was not refused (exit $rc)"
echo "emergency: ok"
