#!/usr/bin/env bash
# Normal operation in the simulator on the factory codeplug: the start of
# operation's start screen (empty texts) closes and the engine reaches mode
# 6 before the first key at 6 s; key 15 pressed and released is reported to
# the PERS task as press, short press and release; at 8 s the home screen
# is on top with its status bar (the battery glyph) and no missing text.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '6 key 15 down\n6.1 key 15 up\n8 display texts\n' >"$work/script"
out=$("$sim" --virtual --run-for 10 --state "$work/state" "${ports[@]}" --board-script "$work/script")
six=$(line_of 'kr5100: engine mode 6')
press=$(line_of 'kr5100: key report 15 action 0')
short=$(line_of 'kr5100: key report 15 action 2')
release=$(line_of 'kr5100: key report 15 action 1')
[[ -n $six ]] || fail "the engine never reached mode 6"
[[ -n $press && -n $short && -n $release ]] || fail "missing key reports"
((six < press && press < short && short < release)) || fail "mode 6 and the key reports out of order"
[[ $(count 'kr5100: engine mode 6') == 1 ]] || fail "mode 6 entered twice"
texts=$(grep -E '^kr5100: board: text ' <<<"$out" | sed 's/^kr5100: board: //')
grep -q -E '^text -?[0-9]+ 8 [0-9]+ "\\x9[0-8]"$' <<<"$texts" || fail "no battery glyph on the status bar's row"
[[ -n $(line_of 'kr5100: board: ok') ]] || fail "the display texts were not answered"
echo ok
