#!/usr/bin/env bash
# The device API from the host, on the host clock: the simulator prints the
# API's address once its socket is bound, and the standard CoAP client reads
# radio/v0 (the payload decoded by protoc against the radio's .proto), is
# refused a PUT (4.05) and a path that does not exist (4.04), and observing
# radio/v0 gets the answer and the 15 s refresh. SIGTERM then stops the run
# (exit 0). Each client runs with -B above its own duration and is judged by
# its output only.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"

start_sim
wait_api
[ "$url" = "coap://127.0.0.1:$((base + 30))/" ] || fail "the API is not at base + 30: $url"

(cd "$state" && timeout 20 "$client" -B 10 -o r.bin "${url}radio/v0" >/dev/null 2>&1 || true)
decoded=$(protoc --decode=pb.RadioStatus -I "$proto_dir" "$proto_dir/device_api.proto" <"$state/r.bin" 2>&1 || true)
grep -q -x 'statusFlag: false' <<<"$decoded" || fail "radio/v0 did not decode to statusFlag: false: $decoded"

put=$(timeout 20 "$client" -B 10 -m put "${url}radio/v0" 2>&1 >/dev/null || true)
grep -q '^4\.05.*flags:0x2' <<<"$put" || fail "a PUT was not refused with 4.05 naming GET: $put"

missing=$(timeout 20 "$client" -B 10 "${url}nothing" 2>&1 || true)
grep -q '4\.04' <<<"$missing" || fail "a missing path did not give 4.04: $missing"

timeout 45 "$client" -v 6 -s 20 -B 30 "${url}radio/v0" >"$state/observed" 2>&1 || true
[ "$(grep -a -c 'c:2\.05' "$state/observed" || true)" -ge 2 ] || fail "observing did not get the answer and the refresh"

stop_sim
grep -q '^kr5100: stopped at ' <<<"$out" || fail "no stop line"
[ "$(count "kr5100: device API $url")" = 1 ] || fail "the API line is not printed once"
echo "device_api: ok"
