#!/usr/bin/env bash
# A codeplug whose push-to-talk profile asks for a Bluetooth headset
# (--codeplug-field 0x13B01.0=5: the profile value of record 0, which every
# network's 0x1190B names), on the conventional P25 channel, virtual clock,
# fresh state: with Bluetooth on and no headset the push-to-talk key sends
# notice 16 and keys nothing. A headset is then found and chosen
# (`bt search`, `bt select 0`): its audio opens, the same key transmits and
# its release ends the transmission, and a call received from the air (`air
# voice`) is reported while the headset's audio stays open.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

hs=001BDC0F6001
cat >"$work/script" <<LINES
2 bt 1
4 key 0 down
6 key 0 up
7 bt remote add $hs name Headset profiles hsp
8 bt search
17 bt select 0
25 key 0 down
27 key 0 up
32 air voice 1 000456 5
LINES
out=$("$sim" --virtual --run-for 40 --power-up-entry 1 --codeplug-field 0x13B01.0=5 --state "$work/s" "${ports[@]}" \
  --board-script "$work/script")
after() { awk -v want="$1" -v from="$2" 'NR > from && $0 ~ want { print NR; exit }' <<<"$out"; }
notice=$(after '^kr5100: bt notice 16 value 0$' 0)
linked=$(after "^kr5100: bt remote $hs linked\$" 0)
[ -n "$notice" ] && [ -n "$linked" ] && ((notice < linked)) || fail "no notice 16 before the headset"
[ "$(count 'kr5100: bt notice 16 value 0')" = 1 ] || fail "notice 16 with the headset connected"
keyed=$(after '^kr5100: transmitting channel 1 on 452\.0000 MHz at 25\.[0-9]+ s$' 0)
[ -n "$keyed" ] && ((keyed > linked)) || fail "the key did not transmit with the headset"
[ "$(grep -c '^kr5100: transmitting channel' <<<"$out")" = 1 ] || fail "keyed without the headset"
grep -q -E '^kr5100: transmit end at 2[78]\.[0-9]+ s, [0-9]+ voice frames$' <<<"$out" || fail "the release did not end it"
open=$(after "^kr5100: bt remote $hs audio open\$" "$linked")
call=$(after '^kr5100: call report group 1 from 000456$' "$keyed")
[ -n "$open" ] && [ -n "$call" ] || fail "no audio to the headset or no received call"
[ -z "$(after "^kr5100: bt remote $hs (audio closed|unlinked)\$" "$open")" ] || fail "the headset's audio closed"
if grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; then fail "the radio stopped"; fi
echo "bt headset: ok"
