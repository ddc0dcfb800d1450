#!/usr/bin/env bash
# Conventional calls in the simulator, on the virtual clock with a fresh
# state directory each: the transmit key pressed at 8 s and released at 10 s
# on the board control line keys the factory radio's analog channel 0 on
# 451.0000 MHz within half a second and unkeys it within two and a half
# seconds of the release, no voice frames; with --power-up-entry 1 the P25
# channel keys on 452.0000 MHz with voice frames. Then the air: a carrier
# on channel 0 from 12 s to 13 s, P25 voice from unit 000456 to group 1 on
# channel 1 at 12.5 s open the receive audio and close it again, the voice
# reported with its caller; voice with another NAC (294) at 11 s stays
# muted. At 7 s the idle home screen shows the selected channel's name
# ("CHANNEL 1", "CHANNEL 2"). No run resets. A --power-up-entry the codeplug
# does not have exits 2.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '6 key 30 down\n6.1 key 30 up\n7 display texts\n8 key 0 down\n10 key 0 up\n12 air carrier on\n13 air carrier off\n' >"$work/script0"
printf '6 key 30 down\n6.1 key 30 up\n7 display texts\n8 key 0 down\n10 key 0 up\n11 air voice 1 000456 2 nac 294\n12.5 air voice 1 000456 5\n' >"$work/script1"

# The transmitting line's time and the transmit end's time and frame count.
started_at() { sed -n "s/^kr5100: transmitting channel $1 on $2 MHz at \([0-9.]*\) s$/\1/p" <<<"$out" | head -1; }
ended() { sed -n 's/^kr5100: transmit end at \([0-9.]*\) s, \([0-9]*\) voice frames$/\1 \2/p' <<<"$out" | head -1; }
within() { awk -v t="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(t >= lo && t < hi) }'; }
# The first receiving line's time on channel $1 at $2 MHz, and the first
# receive end's time after it.
receiving_at() { sed -n "s/^kr5100: receiving channel $1 on $2 MHz at \([0-9.]*\) s$/\1/p" <<<"$out" | head -1; }
receive_end_after() {
  sed -n 's/^kr5100: receive end at \([0-9.]*\) s$/\1/p' <<<"$out" | awk -v t="$1" '$1 > t { print; exit }'
}

for run in "0 451.0000 12 1" "1 452.0000 12.5 2"; do
  read -r entry mhz air name <<<"$run"
  extra=()
  [ "$entry" = 0 ] || extra=(--power-up-entry "$entry")
  out=$("$sim" --virtual --run-for 15 --state "$work/s$entry" "${ports[@]}" --board-script "$work/script$entry" "${extra[@]}")
  [ -n "$(line_of 'kr5100: key 23 action 0')" ] || fail "entry $entry: the key press was not reported"
  grep -q -E "^kr5100: board: text -?[0-9]+ [0-9]+ [0-9]+ \"CHANNEL $name\"$" <<<"$out" ||
    fail "entry $entry: the idle home screen does not show CHANNEL $name"
  t=$(started_at "$entry" "$mhz")
  [ -n "$t" ] || fail "entry $entry: no transmitting line on $mhz MHz"
  within "$t" 8 8.5 || fail "entry $entry: on the air at $t s"
  read -r t_end frames <<<"$(ended)"
  [ -n "$t_end" ] || fail "entry $entry: no transmit end"
  within "$t_end" 10 12.5 || fail "entry $entry: off the air at $t_end s"
  if [ "$entry" = 0 ]; then
    [ "$frames" = 0 ] || fail "voice frames on the analog channel"
  else
    [ "$frames" -ge 8 ] || fail "only $frames voice frames on the P25 channel"
  fi
  t=$(receiving_at "$entry" "$mhz")
  [ -n "$t" ] || fail "entry $entry: the air did not open the receive audio"
  within "$t" "$air" "$(awk -v a="$air" 'BEGIN { print a + 0.5 }')" || fail "entry $entry: receiving at $t s"
  [ -n "$(receive_end_after "$t")" ] || fail "entry $entry: the receive audio stayed open"
  if [ "$entry" = 1 ]; then
    [ -n "$(line_of 'kr5100: call report group 1 from 000456')" ] || fail "no call report of the caller"
  fi
  if grep -q '^kr5100: reset:' <<<"$out"; then fail "entry $entry: the radio reset"; fi
done


rc=0
out=$("$sim" --virtual --run-for 6 --state "$work/bad" "${ports[@]}" --power-up-entry 9 2>&1) || rc=$?
[ "$rc" = 2 ] || fail "--power-up-entry 9 was not refused (exit $rc)"
echo "calls_conventional: ok"
