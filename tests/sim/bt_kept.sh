#!/usr/bin/env bash
# A kept headset across a restart, on the virtual clock. First run, fresh
# state with a codeplug that lets the user give a PIN (--codeplug-field
# 0x1F304.0=0; the factory's 1 never asks): the headset wants PIN 1234, the
# codeplug's PIN 0000 fails, so the manager asks the user (state 9, status
# 6), and `bt 18 0 pin 1234` pairs and connects it; `bt 2 2` sets the
# start-up mode to reconnecting the kept device (variable 18). Second run,
# the same state directory (a power cycle; the remote is put in the air
# again): `bt 1` reads the kept list (variable 17) and the start-up
# reconnect connects the headset without pairing (status 11 reason 14);
# `bt 16` forgets every kept device (status 17, the last with reason 10),
# after which `bt 19 0` finds no kept device (notice 19).
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

hs=001BDC0F6001
after() { awk -v want="$1" -v from="$2" 'NR > from && $0 == want { print NR; exit }' <<<"$out"; }
stopped() { grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; }

cat >"$work/script1" <<LINES
1 bt remote add $hs name Headset profiles hsp pin 1234
2 bt 1
3 bt search
12 bt select 0
15 bt 18 0 pin 1234
25 bt 2 2
LINES
out=$("$sim" --virtual --run-for 30 --codeplug-field 0x1F304.0=0 --state "$work/s" "${ports[@]}" \
  --board-script "$work/script1")
asked=$(after "kr5100: bt status 6 reason 0 link 1 value 1 name 'Headset'" 0)
[ -n "$asked" ] || fail "the user was not asked for the PIN"
[ -z "$(after "kr5100: bt remote $hs paired pin '0000'" 0)" ] || fail "paired with the codeplug's PIN"
paired=$(after "kr5100: bt remote $hs paired pin '1234'" "$asked")
linked=$(after "kr5100: bt remote $hs linked" "${paired:-$asked}")
[ -n "$paired" ] && [ -n "$linked" ] || fail "the user's PIN did not pair and connect the headset"
if stopped; then fail "the radio stopped"; fi

cat >"$work/script2" <<LINES
1 bt remote add $hs name Headset profiles hsp pin 1234
2 bt 1
20 bt 16
25 bt 19 0
LINES
out=$("$sim" --virtual --run-for 30 --state "$work/s" "${ports[@]}" --board-script "$work/script2")
[ -z "$(after "kr5100: bt remote $hs paired pin '1234'" 0)" ] || fail "paired again after the restart"
cycle=$(after "kr5100: bt status 11 reason 14 link 2 value 1 name 'Headset'" 0)
linked=$(after "kr5100: bt remote $hs linked" 0)
[ -n "$cycle" ] && [ -n "$linked" ] || fail "the kept headset was not reconnected at the start"
forgot=$(after "kr5100: bt status 17 reason 10 link 0 value 1 name 'Headset'" "$linked")
gone=$(after "kr5100: bt remote $hs unlinked" "$linked")
[ -n "$forgot" ] && [ -n "$gone" ] || fail "bt 16 did not forget the headset"
[ "$(count 'kr5100: bt notice 19 value 19')" = 1 ] || fail "a forgotten position still answers"
if stopped; then fail "the radio stopped"; fi
echo "bt kept: ok"
