#!/usr/bin/env bash
# Voice through the device API, on the host clock with the simulated P25
# site and a fresh state: once trunking is in service the standard CoAP
# client finds no current voice session (2.05 without Location), reads the
# dialler's schemes (5.03 "Empty encoded capabilities" while no service list
# came, else schemes protoc decodes), states the intent to talk (2.01; the
# talk state is then waiting or talking) and withdraws it (2.02; no intent).
# Every client runs with -B and is judged by its output only.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"
pb() { protoc "$1" -I "$proto_dir" "$proto_dir/device_api.proto"; }
start_trunked

active=$(timeout 10 "$client" -B 5 -v 6 "${url}voice/v0/sessions/active" 2>&1 || true)
grep -q 'c:2\.05 .*\[ \]$' <<<"$active" || fail "sessions/active did not answer 2.05 without Location: $active"

dialler=$(cd "$state" && timeout 10 "$client" -B 5 -m get -o schemes.bin "${url}voice/v0/dialler" 2>&1 || true)
if grep -q '5\.03' <<<"$dialler"; then
  grep -q 'Empty encoded capabilities' <<<"$dialler" || fail "the dialler's 5.03 named no reason: $dialler"
else
  schemes=$(pb --decode=pb.DialSchemes <"$state/schemes.bin" 2>&1 || true)
  grep -q -E '^scheme: "(dtmf|p25-unit|dmr-unit|dmr-group|mpt-1327|mpt-1343|nokia-ann|dmr-tier3)"$' <<<"$schemes" ||
    fail "the dialler's schemes did not decode: $schemes"
fi

put=$(timeout 10 "$client" -B 5 -v 6 -m put "${url}voice/v0/talk/intent" 2>&1 || true)
grep -q 'c:2\.01' <<<"$put" || fail "the talk intent was not answered 2.01: $put"
(cd "$state" && timeout 10 "$client" -B 5 -o talk.bin "${url}voice/v0/talk" >/dev/null 2>&1 || true)
talk=$(pb --decode=pb.TalkStatus <"$state/talk.bin" 2>&1 || true)
grep -q -x -E 'state: (2|3)' <<<"$talk" || fail "the talk state after the intent was not waiting or talking: $talk"

delete=$(timeout 10 "$client" -B 5 -v 6 -m delete "${url}voice/v0/talk/intent" 2>&1 || true)
grep -q 'c:2\.02' <<<"$delete" || fail "the withdrawal was not answered 2.02: $delete"
(cd "$state" && timeout 10 "$client" -B 5 -o talk.bin "${url}voice/v0/talk" >/dev/null 2>&1 || true)
talk=$(pb --decode=pb.TalkStatus <"$state/talk.bin" 2>&1 || true)
[ "$talk" = "state: 1" ] || fail "the talk state after the withdrawal was not 1: $talk"

kill -TERM "$sim_pid"
rc=0
wait "$sim_pid" || rc=$?
sim_pid=""
out=$(cat "$state/out")
[ "$rc" = 0 ] || fail "the simulator exited $rc on SIGTERM"
echo "device_api_voice: ok"
