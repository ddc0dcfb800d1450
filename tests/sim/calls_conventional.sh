#!/usr/bin/env bash
# Conventional calls in the simulator, on the virtual clock with a fresh
# state directory each: the transmit key pressed at 8 s and released at 10 s
# on the board control line keys the factory radio's analog channel 0 on
# 451.0000 MHz within half a second and unkeys it within two and a half
# seconds of the release, no voice frames; with --power-up-entry 1 the P25
# channel keys on 452.0000 MHz with voice frames. No run resets. A
# --power-up-entry the codeplug does not have exits 2.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '8 key 0 down\n10 key 0 up\n' >"$work/script"

# The transmitting line's time and the transmit end's time and frame count.
started_at() { sed -n "s/^kr5100: transmitting channel $1 on $2 MHz at \([0-9.]*\) s$/\1/p" <<<"$out" | head -1; }
ended() { sed -n 's/^kr5100: transmit end at \([0-9.]*\) s, \([0-9]*\) voice frames$/\1 \2/p' <<<"$out" | head -1; }
within() { awk -v t="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(t >= lo && t < hi) }'; }

for run in "0 451.0000" "1 452.0000"; do
  read -r entry mhz <<<"$run"
  extra=()
  [ "$entry" = 0 ] || extra=(--power-up-entry "$entry")
  out=$("$sim" --virtual --run-for 14 --state "$work/s$entry" "${ports[@]}" --board-script "$work/script" "${extra[@]}")
  [ -n "$(line_of 'kr5100: key 23 action 0')" ] || fail "entry $entry: the key press was not reported"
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
  if grep -q '^kr5100: reset:' <<<"$out"; then fail "entry $entry: the radio reset"; fi
done

rc=0
out=$("$sim" --virtual --run-for 6 --state "$work/bad" "${ports[@]}" --power-up-entry 9 2>&1) || rc=$?
[ "$rc" = 2 ] || fail "--power-up-entry 9 was not refused (exit $rc)"
echo "calls_conventional: ok"
