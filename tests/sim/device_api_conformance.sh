#!/usr/bin/env bash
# The device API's answers to what a standard CoAP client may ask, on the
# host clock: a GET that names the format it accepts (42) returns the radio
# status (decoded by protoc), confirmable and not; one that wants another
# format gets 4.06; a method the engine does not serve (FETCH) gets 4.05; a
# body past 1024 bytes gets 4.13; an observation kept over two refresh
# periods prints the answer and both refreshes. Each client runs with -B
# above its own duration and is judged by its output only; the simulator
# must then stop on SIGTERM with exit 0 and no fatal stop or restart.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"

start_sim
wait_api
decode() { protoc --decode=pb.RadioStatus -I "$proto_dir" "$proto_dir/device_api.proto" <"$1" 2>&1 || true; }

for mode in con non; do
  flags=(-A 42)
  [ "$mode" = non ] && flags+=(-N)
  rm -f "$state/r.bin"
  (cd "$state" && timeout 20 "$client" -B 10 "${flags[@]}" -o r.bin "${url}radio/v0" >/dev/null 2>&1 || true)
  decoded=$(decode "$state/r.bin")
  grep -q -x 'statusFlag: false' <<<"$decoded" || fail "-A 42 ($mode) did not return radio/v0: $decoded"
done

refused=$(timeout 20 "$client" -B 10 -A 0 "${url}radio/v0" 2>&1 >/dev/null || true)
grep -q '^4\.06' <<<"$refused" || fail "-A 0 did not get 4.06: $refused"

fetch=$(timeout 20 "$client" -B 10 -m fetch "${url}radio/v0" 2>&1 >/dev/null || true)
grep -q '^4\.05.*flags:0x2' <<<"$fetch" || fail "FETCH did not get 4.05 naming GET: $fetch"

head -c 1025 /dev/zero | tr '\0' 'x' >"$state/big.bin"
big=$(timeout 20 "$client" -B 10 -m post -f "$state/big.bin" "${url}location/v0" 2>&1 >/dev/null || true)
grep -q '^4\.13' <<<"$big" || fail "a 1025-byte body did not get 4.13: $big"

timeout 60 "$client" -v 6 -s 40 -B 50 "${url}radio/v0" >"$state/observed" 2>&1 || true
[ "$(grep -a -c 'c:2\.05' "$state/observed" || true)" -ge 3 ] ||
  fail "observing over two refresh periods did not print the answer and both refreshes: $(cat "$state/observed")"

stop_sim
grep -q '^kr5100: stopped at ' <<<"$out" || fail "no stop line"
[ "$(count "kr5100: device API $url")" = 1 ] || fail "the API line is not printed once (a restart)"
if grep -q -i 'fatal' <<<"$out"; then fail "a fatal stop was printed"; fi
echo "device_api_conformance: ok"
