#!/usr/bin/env bash
# The connection manager's reconnect after a link loss, on the virtual clock
# with a fresh state directory: a headset is found, chosen and connected
# (`bt search`, `bt select 0`). Each loss reports status 0 reason 8.
# - Back in range 1 s after a loss: not linked again 5 s after the loss
#   (the 1 s retry timer waits until the last attempt is 5 s old), linked
#   by 7.5 s by the first attempt (probes at 5 s and 7.5 s: the board's
#   answers to a remote nobody added, which change nothing).
# - Back in range 90 s after a loss: the attempts that met nobody failed
#   (status 0 reason 5), the next one connects it.
# - Back in range 110 s after a loss: the attempt running then was started
#   out of range and fails, and the device, lost for more than 100 s, is
#   given up: no attempt connects it any more.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

hs=001BDC0F6001
probe="bt remote range 0A0A0A0A0A0A in"
cat >"$work/script" <<LINES
1 bt remote add $hs name Headset profiles hsp pin 0000
2 bt 1
3 bt search
12 bt select 0
20 bt remote range $hs out
21 bt remote range $hs in
25 $probe
27.5 $probe
40 bt remote range $hs out
130 bt remote range $hs in
150 bt remote range $hs out
260 bt remote range $hs in
LINES
out=$("$sim" --virtual --run-for 330 --state "$work/s" "${ports[@]}" --board-script "$work/script")
# Line numbers of every line exactly $1 (one per line).
all() { { grep -n -x -- "$1" <<<"$out" || true; } | cut -d: -f1; }
mapfile -t linked < <(all "kr5100: bt remote $hs linked")
mapfile -t unlinked < <(all "kr5100: bt remote $hs unlinked")
mapfile -t lost < <(all "kr5100: bt status 0 reason 8 link 0 value 1 name 'Headset'")
mapfile -t probes < <(all "kr5100: board: bad bt remote unknown")
[ "${#unlinked[@]}" = 3 ] && [ "${#lost[@]}" = 3 ] || fail "not three losses reported"
[ "${#probes[@]}" = 2 ] || fail "the probes were not answered"
[ "${#linked[@]}" = 3 ] || fail "linked ${#linked[@]} times, not 3 (first, after 5 s, after 90 s)"
# 5 s: not linked again by the probe 5 s after the loss, linked by 7.5 s.
((linked[1] > probes[0] && linked[1] < probes[1] && unlinked[0] < probes[0])) ||
  fail "the reconnect after the short loss was not 5 s after it"
# 90 s out of range: reconnected; 110 s: given up, never linked again.
((linked[2] > unlinked[1] && linked[2] < unlinked[2])) || fail "not reconnected after 90 s out of range"
failed=$(awk -v from="${unlinked[1]}" -v to="${linked[2]}" \
  'NR > from && NR < to && $0 == "kr5100: bt status 0 reason 5 link 1 value 1 name '"'"'Headset'"'"'"' <<<"$out" | wc -l)
((failed >= 1)) || fail "no failed attempt while out of range"
given=$(awk -v from="${unlinked[2]}" \
  'NR > from && $0 == "kr5100: bt status 0 reason 5 link 1 value 1 name '"'"'Headset'"'"'"' <<<"$out" | wc -l)
((given >= 2)) || fail "the last loss was not given up (failed attempts and the give-up: $given)"
if grep -q 'fatal\|kr5100: reset\|kr5100: boot 2' <<<"$out"; then fail "the radio stopped"; fi
echo "bt reconnect: ok"
