#!/usr/bin/env bash
# The screens in the simulator on the factory codeplug: after engine mode 4
# the panel is on and shows the title bar along the top and the soft-key
# bar along the bottom (golden/home_idle.txt), the texts the screens draw
# carry no missing-text marker, are all on the glass, and end in "ok"; in
# service mode B the screens are up too, and before any start the command
# answers "bad ui down".
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

printf '0.001 display texts\n5 display texts\n5 display texts visible\n5 display\n' >"$work/script"
out=$("$sim" --virtual --run-for 6 --state "$work/default" "${ports[@]}" --board-script "$work/script")
four=$(line_of 'kr5100: engine mode 4')
down=$(line_of 'kr5100: board: bad ui down')
panel=$({ grep -n -m1 '^kr5100: board: display 128x64 on ' <<<"$out" || true; } | cut -d: -f1)
[[ -n $four ]] || fail "the engine never reached mode 4"
[[ -n $down ]] || fail "no 'bad ui down' before the screens started"
((down < four)) || fail "'bad ui down' after mode 4"
[[ -n $panel ]] || fail "the panel is not on at 5 s"
((four < panel)) || fail "the panel's picture came before mode 4"
glass_check "$out" home_idle.txt
texts=$(grep -E '^kr5100: board: (text |ok$)' <<<"$out" | sed 's/^kr5100: board: //')
[[ $(count 'kr5100: board: ok') == 3 ]] || fail "want three 'ok' answers (texts, visible texts, display)"
# The idle home screen hides none of the texts it draws: the status row's
# two icons and the channel's name, all on the glass.
[[ $(texts_block 2) == "$(texts_block 1)" ]] || fail "a text of the idle home screen is not on the glass"
for t in 'P' '\\x91' 'CHANNEL 1'; do seen 2 "$t" || fail "\"$t\" is not on the glass"; done
if grep -E '^text .*"Err[234]' <<<"$texts"; then fail "a missing text was drawn"; fi

printf "5 display texts\n" >"$work/service.script"
out=$("$sim" --virtual --run-for 6 --state "$work/service" "${ports[@]}" --restart-letter '*' \
  --board-script "$work/service.script")
[[ -n $(line_of 'kr5100: engine mode 8') ]] || fail "'*' did not take the engine to service mode B"
[[ -n $(line_of 'kr5100: board: ok') ]] || fail "the service mode's screens are not up"
echo ok
