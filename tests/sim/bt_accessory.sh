#!/usr/bin/env bash
# A headset-type accessory (headset and serial port services) through the
# connection manager, on the virtual clock with a fresh state directory: it
# is found and chosen (`bt search`, `bt select 0`), paired and connected,
# the audio gateway first and the serial port after it (two links). Its
# texts then act as its buttons: "AT+CKPD=200" is accessory key 9, the
# factory push-to-talk text "+VGS" keys the transmitter on the selected
# channel through the Bluetooth push-to-talk slot and its release text
# "-VGS" ends the transmission within 2 s. A text no row has does nothing.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

cat >"$work/script" <<'LINES'
1 bt remote add 001BDC0F6001 name Headset profiles hsp,spp
2 bt 1
3 bt search
12 bt select 0
25 bt remote send 001BDC0F6001 "AT+CKPD=200"
26 bt remote send 001BDC0F6001 "AT+NOPE"
27 bt remote send 001BDC0F6001 "+VGS"
30 bt remote send 001BDC0F6001 "-VGS"
LINES
out=$("$sim" --virtual --run-for 34 --state "$work/s" "${ports[@]}" --board-script "$work/script")
linked=$(line_of 'kr5100: bt remote 001BDC0F6001 linked')
both=$(line_of "kr5100: bt status 11 reason 4 link 2 value 1 name 'Headset'")
key=$(line_of 'kr5100: key report 9 action 0')
[ -n "$linked" ] || fail "the headset was not connected"
[ -n "$both" ] || fail "the serial port did not follow the audio gateway"
[ -n "$(line_of 'kr5100: bt remote 001BDC0F6001 audio open')" ] || fail "no audio link to the headset"
[ -n "$key" ] && [ "$key" -gt "$linked" ] || fail "AT+CKPD=200 was not key 9"
[ "$(count 'kr5100: key report 9 action 0')" = 1 ] || fail "key 9 more than once"
on=$(grep -n -m1 -E '^kr5100: transmitting channel 0 on 451\.0000 MHz at [0-9.]+ s$' <<<"$out" || true)
[ -n "$on" ] || fail "the push-to-talk text did not key the transmitter"
t_on=$(sed -E 's/.* at ([0-9.]+) s$/\1/' <<<"$on")
awk -v t="$t_on" 'BEGIN { exit !(t >= 27 && t < 28) }' || fail "keyed at $t_on s, not after the text at 27 s"
end=$(grep -m1 -E '^kr5100: transmit end at [0-9.]+ s, [0-9]+ voice frames$' <<<"$out" || true)
[ -n "$end" ] || fail "the release text did not end the transmission"
t_end=$(sed -E 's/^kr5100: transmit end at ([0-9.]+) s,.*/\1/' <<<"$end")
awk -v t="$t_end" 'BEGIN { exit !(t >= 30 && t <= 32) }' || fail "transmit end at $t_end s, not within 2 s of the release at 30 s"
[ "$(grep -c -E '^kr5100: transmitting channel' <<<"$out")" = 1 ] || fail "keyed more than once"
if grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; then fail "the radio stopped"; fi
echo "bt accessory: ok"
