#!/usr/bin/env bash
# A trunked group call in the simulator, on the virtual clock with the P25
# site model: the transmit key pressed at 40 s and released at 43 s sends the
# group voice request for group 1, the site grants traffic channel 1-300 and
# the radio transmits there (458.7500 MHz) and comes back to the control
# channel; at the end the site reports the request and the voice it heard,
# with as many voice frames as the radio sent. In the same run the site's
# own call for group 1 from unit 000456 at 50 s (--p25-site-call-after)
# opens the receive audio on the traffic channel (453.7500 MHz), is reported
# and ends, and the radio is back on the control channel.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '40 key 0 down\n43 key 0 up\n' >"$work/script"
out=$("$sim" --virtual --run-for 58 --state "$work/s" "${ports[@]}" --p25-site --board-script "$work/script" \
  --p25-site-call-after 50)

# The number of the first line matching the pattern $1; empty when none does.
first() { { grep -n -m1 -E -- "$1" <<<"$out" || true; } | cut -d: -f1; }

on_air=$(first '^kr5100: transmitting channel 2 on 458\.7500 MHz at [0-9.]+ s$')
ended=$(first '^kr5100: transmit end at [0-9.]+ s, [0-9]+ voice frames$')
[ -n "$on_air" ] || fail "no transmitting line on the traffic channel"
[ -n "$ended" ] || fail "no transmit end"
[ "$on_air" -lt "$ended" ] || fail "the transmit end before the transmitting line"
traffic=$(first '^kr5100: trunked status 0 .* hunt 4$')
[ -n "$traffic" ] && [ "$traffic" -lt "$on_air" ] || fail "not on the traffic channel before transmitting"
back=$({ tail -n +"$ended" <<<"$out" | grep -n -m1 -E '^kr5100: trunked status 0 .* hunt 2$' || true; } | cut -d: -f1)
[ -n "$back" ] || fail "not back on the control channel after the call"

sent=$(sed -n 's/^kr5100: transmit end at [0-9.]* s, \([0-9]*\) voice frames$/\1/p' <<<"$out" | head -1)
[ "$sent" -ge 10 ] || fail "only $sent voice frames in 3 s"
[ -n "$(first '^kr5100: site heard opcode 00 octets 0000000001000001 at [0-9.]+ s$')" ] ||
  fail "the site did not hear the group voice request"
heard=$(sed -n 's/^kr5100: site heard voice from 000001 group 1 frames \([0-9]*\) at [0-9.]* s$/\1/p' <<<"$out")
[ "$heard" = "$sent" ] || fail "the site heard '$heard' voice frames, the radio sent $sent"

opened=$(first '^kr5100: receiving channel 2 on 453\.7500 MHz at [0-9.]+ s$')
reported=$(first '^kr5100: call report group 1 from 000456$')
closed=$(first '^kr5100: receive end at [0-9.]+ s$')
[ -n "$opened" ] && [ "$opened" -gt "$ended" ] || fail "the call did not open the receive audio on the traffic channel"
[ -n "$reported" ] || fail "no call report of the caller"
[ -n "$closed" ] && [ "$opened" -lt "$closed" ] || fail "the receive audio did not close after the call"
back=$({ tail -n +"$closed" <<<"$out" | grep -n -m1 -E '^kr5100: trunked status 0 .* hunt 2$' || true; } | cut -d: -f1)
[ -n "$back" ] || fail "not back on the control channel after the call"
if grep -q '^kr5100: reset:' <<<"$out"; then fail "the radio reset"; fi
echo "calls_trunked: ok"
