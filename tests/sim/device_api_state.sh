#!/usr/bin/env bash
# The device API's radio state resources from the host, on the host clock:
# network/v0 decodes as pb.RadioNetworkStatus; a PUT on emergency/v0/intent
# answers 2.01 and the emergency procedure starts ('kr5100: emergency
# started kind 0', as --emergency-after gives it); on the factory P25
# conventional entry (--power-up-entry 1) it sends its one alarm and ends
# unacknowledged about 3 s later: emergency/v0 (pb.EmergencyStatus) reads
# active while it runs and not after its end line; a DELETE answers 2.02;
# location/v0 answers 5.03 with "No GPS fix" (nothing on the GPS port);
# identity/v0 answers 2.05 without payload (no channel of the factory
# codeplug has an addressing kind). SIGTERM then stops the run (exit 0).
# Each client runs with -B above its own duration and is judged by its
# output only.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"

start_sim --power-up-entry 1
wait_api

(cd "$state" && timeout 20 "$client" -B 10 -o n.bin "${url}network/v0" >/dev/null 2>&1 || true)
[ -f "$state/n.bin" ] || fail "network/v0 gave no payload file"
decoded=$(protoc --decode=pb.RadioNetworkStatus -I "$proto_dir" "$proto_dir/device_api.proto" <"$state/n.bin" 2>&1) ||
  fail "network/v0 did not decode: $decoded"
grep -q '^channelState: ' <<<"$decoded" || fail "network/v0 carried no channel state: $decoded"

# The channel context's radio information (emergency offered) comes with
# the start-up; until it has arrived the intent answers "Not supported".
put=""
for _ in $(seq 1 10); do
  put=$(timeout 20 "$client" -B 10 -v 6 -m put "${url}emergency/v0/intent" 2>&1 || true)
  grep -q 'c:2\.01' <<<"$put" && break
  sleep 1
done
grep -q 'c:2\.01' <<<"$put" || fail "the emergency intent was not answered 2.01: $put"
for _ in $(seq 1 50); do
  grep -q -x 'kr5100: emergency started kind 0' "$state/out" && break
  sleep 0.1
done
out=$(cat "$state/out")
grep -q -x 'kr5100: emergency started kind 0' <<<"$out" || fail "no emergency start after the intent"
# Prints the decoded emergency/v0.
emergency_status() {
  rm -f "$state/e.bin"
  (cd "$state" && timeout 20 "$client" -B 10 -o e.bin "${url}emergency/v0" >/dev/null 2>&1 || true)
  [ -f "$state/e.bin" ] || fail "emergency/v0 gave no payload file"
  protoc --decode=pb.EmergencyStatus -I "$proto_dir" "$proto_dir/device_api.proto" <"$state/e.bin" 2>&1 ||
    fail "emergency/v0 did not decode"
}
status=$(emergency_status)
grep -q -x 'active: true' <<<"$status" || fail "emergency/v0 is not active while the emergency runs: $status"
for _ in $(seq 1 100); do
  grep -q -x 'kr5100: emergency status 2 word 2' "$state/out" && break
  sleep 0.1
done
out=$(cat "$state/out")
grep -q -x 'kr5100: emergency status 2 word 2' <<<"$out" || fail "the emergency did not end within 10 s"
status=$(emergency_status)
grep -q -x 'active: false' <<<"$status" || fail "emergency/v0 is still active after the end line: $status"
delete=$(timeout 20 "$client" -B 10 -v 6 -m delete "${url}emergency/v0/intent" 2>&1 || true)
grep -q 'c:2\.02' <<<"$delete" || fail "the cancel was not answered 2.02: $delete"

location=$(timeout 20 "$client" -B 10 "${url}location/v0" 2>&1 || true)
grep -q '5\.03' <<<"$location" && grep -q 'No GPS fix' <<<"$location" ||
  fail "location/v0 did not answer 5.03 No GPS fix: $location"

identity=$(timeout 10 "$client" -B 5 -v 6 "${url}identity/v0" 2>&1 || true)
grep -q 'c:2\.05 .*\[ \]$' <<<"$identity" || fail "identity/v0 did not answer 2.05 without payload: $identity"

stop_sim
echo "device_api_state: ok"
