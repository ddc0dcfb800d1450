#!/usr/bin/env bash
# Status and text messages through the device API, on the host clock with
# the simulated P25 site and a fresh state: once trunking is in service the
# standard CoAP client reads the status capabilities of the trunked channel
# (p25-unit, p25-group), posts a status message (2.01 with its location),
# polls it until the site's acknowledgement makes it sent (state 2), and the
# site's log shows the status update it heard (opcode 18). Texts are off on
# this network (its radio information carries a maximum length of 0), and the
# received texts answer with an empty list. Every client runs with -B and is
# judged by its output only.
set -euo pipefail
source "$(dirname "$0")/device_api_kit.sh"
pb() { protoc "$1" -I "$proto_dir" "$proto_dir/device_api.proto"; }

start_trunked

(cd "$state" && timeout 20 "$client" -B 10 -o caps.bin "${url}status-msg/v0" >/dev/null 2>&1 || true)
caps=$(pb --decode=pb.StatusMessageCapabilities <"$state/caps.bin" 2>&1 || true)
[ "$caps" = $'scheme: "p25-unit"\nscheme: "p25-group"' ] || fail "status capabilities: $caps"

printf 'destination: "p25-unit:123"\nstatus: 5\n' | pb --encode=pb.StatusSendRequest >"$state/req.bin"
post=$(cd "$state" && timeout 20 "$client" -B 10 -v 6 -m post -t 42 -f req.bin "${url}status-msg/v0/messages/send" 2>&1 || true)
grep -q 'c:2\.01.*Location-Path:status-msg, Location-Path:v0, Location-Path:messages, Location-Path:send, Location-Query:id=1 \]' <<<"$post" ||
  fail "the POST was not answered 2.01 with its location: $post"

sent=""
for _ in $(seq 1 20); do
  (cd "$state" && timeout 10 "$client" -B 5 -o sent.bin "${url}status-msg/v0/messages/send?id=1" >/dev/null 2>&1 || true)
  if pb --decode=pb.StatusMessage <"$state/sent.bin" 2>/dev/null | grep -q -x 'state: 2'; then
    sent=yes
    break
  fi
  sleep 1
done
[ -n "$sent" ] || fail "the status message did not reach state 2 within 20 s: $(pb --decode=pb.StatusMessage <"$state/sent.bin" 2>&1 || true)"

texts=$(timeout 10 "$client" -B 5 -v 6 "${url}text-msg/v0" 2>&1 || true)
grep -q 'c:2\.05 .*\[ \]$' <<<"$texts" || fail "text-msg/v0 did not answer 2.05 without payload: $texts"
received=$(timeout 10 "$client" -B 5 -v 6 "${url}text-msg/v0/messages/received" 2>&1 || true)
grep -q 'c:2\.05 .*Content-Format:application/octet-stream \]$' <<<"$received" ||
  fail "the received texts did not answer 2.05 with an empty payload: $received"
if grep -q '^<<' <<<"$received"; then fail "the received texts carried a payload: $received"; fi

stop_sim
grep -q '^kr5100: site heard opcode 18 ' <<<"$out" || fail "the site did not hear the status update"
echo "device_api_messaging: ok"
