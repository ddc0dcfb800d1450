#!/usr/bin/env bash
# The connection manager with one headset, on the virtual clock with a fresh
# state directory: started (`bt 1`), a search through the user interface's
# list and the first device found chosen (`bt search`, `bt select 0`): the
# manager pairs it with the factory codeplug's PIN for every name ("0000",
# which the remote asks), reports it paired (status 0) and connected
# (status 4), and its audio gateway comes up (status 11, reason 4). The
# remote loses the link: disconnected (reason 8), then connected again by
# the manager's reconnect. `bt 6` disconnects all (reason 17), `bt 5`
# reconnects, `bt 15 0` forgets it (status 16, reason 10): it is unlinked
# and not kept.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

cat >"$work/script" <<'LINES'
1 bt remote add 001BDC0F6001 name Headset profiles hsp pin 0000
2 bt 1
3 bt search
12 bt select 0
25 bt remote drop 001BDC0F6001
40 bt 6
45 bt 5
55 bt 15 0
60 bt 19 0
LINES
out=$("$sim" --virtual --run-for 65 --state "$work/s" "${ports[@]}" --board-script "$work/script")
# The n-th output line that is exactly $1 after line $2 (empty when none).
after() { awk -v want="$1" -v from="$2" 'NR > from && $0 == want { print NR; exit }' <<<"$out"; }
pin=$(after "kr5100: bt remote 001BDC0F6001 paired pin '0000'" 0)
[ -n "$pin" ] || fail "not paired with the codeplug PIN"
paired=$(after "kr5100: bt status 0 reason 0 link 1 value 1 name 'Headset'" 0)
connected=$(after "kr5100: bt status 4 reason 0 link 1 value 1 name 'Headset'" "${paired:-0}")
up=$(after "kr5100: bt status 11 reason 4 link 2 value 1 name 'Headset'" "${connected:-0}")
linked=$(after "kr5100: bt remote 001BDC0F6001 linked" "${connected:-0}")
[ -n "$paired" ] && [ -n "$connected" ] && [ -n "$up" ] && [ -n "$linked" ] || fail "not paired and connected in order"
lost=$(after "kr5100: bt status 0 reason 8 link 0 value 1 name 'Headset'" "$up")
unlinked=$(after "kr5100: bt remote 001BDC0F6001 unlinked" "$up")
again=$(after "kr5100: bt remote 001BDC0F6001 linked" "${unlinked:-$up}")
[ -n "$lost" ] && [ -n "$unlinked" ] && [ -n "$again" ] || fail "the lost link was not reconnected"
all=$(after "kr5100: bt status 11 reason 17 link 0 value 1 name ''" "$again")
off=$(after "kr5100: bt remote 001BDC0F6001 unlinked" "$again")
back=$(after "kr5100: bt remote 001BDC0F6001 linked" "${off:-$again}")
[ -n "$all" ] && [ -n "$off" ] && [ -n "$back" ] || fail "bt 6 and bt 5 did not disconnect and reconnect"
forgot=$(after "kr5100: bt status 16 reason 10 link 0 value 1 name 'Headset'" "$back")
gone=$(after "kr5100: bt remote 001BDC0F6001 unlinked" "$back")
[ -n "$forgot" ] && [ -n "$gone" ] || fail "bt 15 0 did not forget the headset"
[ "$(count 'kr5100: bt notice 19 value 19')" = 1 ] || fail "the forgotten position still answers"
if grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; then fail "the radio stopped"; fi
echo "bt connect: ok"
