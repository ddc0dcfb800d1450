#!/usr/bin/env bash
# An emergency in the simulator: --emergency-after sends the PERS task the
# user interface's emergency intent at that radio time of the first boot; the
# procedure's start (kind 0) and its channel check status (code 0, word 4)
# are printed once each, in that order, after the start-up, and the run
# exits 0; run long enough, the procedure's end (code 2) follows once, on
# the analog and the P25 conventional entry, with the transmit key held,
# for kind 1 and on the trunked site (which hears the alarm request).
# Without the option, or with a time past the run, no emergency line is
# printed; a time that is not a plain number is refused.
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

# The journeys beyond the idle analog entry, each from a fresh state: the run
# exits 0 with no restart and no fatal stop.
run_fresh() {
  rm -rf "$state" && mkdir -p "$state"
  rc=0
  out=$("$sim" --virtual --state "$state" "${ports[@]}" "$@") || rc=$?
  [ "$rc" = 0 ] || fail "the run ($*) exited $rc"
  if grep -q -E '^kr5100: (reset:|fatal)' <<<"$out"; then fail "a restart or fatal stop in the run ($*)"; fi
  started=$(grep -n -m1 '^kr5100: emergency started kind ' <<<"$out" | cut -d: -f1 || true)
  [ -n "$started" ] || fail "no emergency start ($*)"
}
# A journey: the procedure starts and ends once (code 2) with the word
# given, and no line of the procedure follows its end.
journey() {
  local want_end=$1
  shift
  run_fresh "$@"
  ended=$(line_of "kr5100: emergency status 2 word $want_end")
  [ -n "$ended" ] || fail "no end status 2 word $want_end ($*)"
  [ "$started" -lt "$ended" ] || fail "the end came before the start ($*)"
  [ "$(grep -c '^kr5100: emergency status 2 word ' <<<"$out" || true)" = 1 ] || fail "not exactly one end ($*)"
  if tail -n +"$((ended + 1))" <<<"$out" | grep -q '^kr5100: emergency'; then fail "a procedure line after the end ($*)"; fi
}

# The factory P25 conventional entry 1: the alarm (ISP 0x27, one counted
# attempt) waits out the call it keys, then its retry time (1000 ms); no
# one acknowledges it on the conventional air, so the end says word 2
# (unacknowledged). Not before the retry time has passed (11.2 s), well
# within 5 s of the start.
run_fresh --power-up-entry 1 --emergency-after 10 --run-for 11.2
if grep -q '^kr5100: emergency status 2 ' <<<"$out"; then fail "the P25 alarm ended before its retry time"; fi
journey 2 --power-up-entry 1 --emergency-after 10 --run-for 15
[ -n "$(line_of 'kr5100: emergency status 0 word 4')" ] || fail "no channel check on entry 1"

# A busy channel: the transmit key held from 5 s (to 14 s). The emergency's
# channel request ends the transmission and waits until the channel is
# idle; then the alarm ends at once (analog entry 0): word 4, before 20 s.
script="$state.ptt"
printf '5 key 0 down\n14 key 0 up\n' >"$script"
trap 'rm -rf "$state" "$script"' EXIT
journey 4 --board-script "$script" --emergency-after 8 --run-for 20
txend=$(grep -n -m1 '^kr5100: transmit end at ' <<<"$out" | cut -d: -f1 || true)
[ -n "$txend" ] && [ "$txend" -lt "$ended" ] || fail "the end came before the transmission's end"
# The same with the alert slot keying first (3 s) and the emergency at 12 s.
journey 4 --board-script "$script" --alert-after 3 --emergency-after 12 --run-for 20

# Kind 1 (action 1; the factory networks leave 0x11544 clear): the call
# phase has no message request to wait for and ends at once; the factory
# profile does not continue (0x1351A clear), so the exit ends it.
journey 4 --emergency-action 1 --emergency-after 5 --run-for 25
[ -n "$(line_of 'kr5100: emergency started kind 1')" ] || fail "action 1 did not start kind 1"

# The trunked site (--p25-site): the channel step re-selects the running
# trunked entry, the site already serves the radio, and the alarm goes out
# as the emergency alarm request, opcode 27, octets 2..9: three zero octets,
# the active group 0001, this unit 000001. The site acknowledges it: one
# request, within 3 s of the start (at 12 s the packet data bearer is still
# coming up), then the end, acknowledged (word 4); no channel failure.
alarm_line='kr5100: site heard opcode 27 octets 0000000001000001 at '
# The times (s) of the alarm requests the site heard, one a line.
alarm_times() { { grep -F -- "$alarm_line" <<<"$out" || true; } | sed 's/.* at \([0-9.]*\) s$/\1/'; }
for at in 30 12; do
  journey 4 --p25-site --emergency-after "$at" --run-for 60
  [ "$(count 'kr5100: emergency status 4 word 4')" = 0 ] || fail "the trunked channel step failed (at $at s)"
  [ "$(grep -c '^kr5100: site heard opcode 27 ' <<<"$out" || true)" = 1 ] || fail "not one alarm request (at $at s)"
  t=$(alarm_times)
  [ -n "$t" ] || fail "the alarm request's octets (at $at s)"
  awk -v t="$t" -v a="$at" 'BEGIN { exit !(t >= a && t < a + 3) }' || fail "the alarm request at $t s (start $at s)"
done
# The site silent for opcode 27: the profile's one counted attempt is the
# inbound queue's five sends (its retry count), about 1.5 s apart; then the
# queue gives up and the end says word 2 (unacknowledged), not before the
# last send's response wait (1 s) is over.
silent="$state.silent"
printf '0 site answer 27 silence\n' >"$silent"
trap 'rm -rf "$state" "$script" "$silent"' EXIT
for at in 30 12; do
  journey 2 --p25-site --board-script "$silent" --emergency-after "$at" --run-for 60
  [ "$(count 'kr5100: emergency status 4 word 4')" = 0 ] || fail "the trunked channel step failed (silent, at $at s)"
  [ "$(grep -c '^kr5100: site heard opcode 27 ' <<<"$out" || true)" = 5 ] || fail "not five sends of the alarm (silent, at $at s)"
  [ "$(alarm_times | wc -l)" = 5 ] || fail "the alarm requests' octets (silent, at $at s)"
  last=$(alarm_times | tail -n 1)
  awk -v t="$last" -v a="$at" 'BEGIN { exit !(t > a + 5 && t < a + 10) }' || fail "the last alarm send at $last s (start $at s)"
done
run_fresh --p25-site --board-script "$silent" --emergency-after 30 --run-for 36.5
if grep -q '^kr5100: emergency status 2 ' <<<"$out"; then fail "the silent alarm ended before the queue gave up"; fi

rc=0
out=$("$sim" --virtual --run-for 6 --state "$state" "${ports[@]}" --emergency-after 3s 2>&1) || rc=$?
[ "$rc" = 2 ] || fail "--emergency-after 3s was not refused (exit $rc)"
echo "emergency: ok"
