#!/usr/bin/env bash
# The MMI engine's first modes in the simulator, each start on a fresh state
# directory: a default start reports the head (start-up screen, mode 2)
# before the PERS-mode report takes the engine to the start of operation
# (mode 4); with restart letter '*' the PERS task chooses service mode B
# (mode 8) and the start-up screen never shows.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

out=$("$sim" --virtual --run-for 10 --state "$work/default" "${ports[@]}")
start=$(line_of 'kr5100: ui start kind 0 detail 0')
two=$(line_of 'kr5100: engine mode 2')
four=$(line_of 'kr5100: engine mode 4')
[[ -n $start ]] || fail "no UI start"
[[ -n $two && -n $four ]] || fail "the engine did not go through modes 2 and 4"
((two < four)) || fail "mode 4 came before the start-up screen"
[[ $(count 'kr5100: engine mode 2') == 1 && $(count 'kr5100: engine mode 4') == 1 ]] || fail "a mode was entered twice"

out=$("$sim" --virtual --run-for 10 --state "$work/service" "${ports[@]}" --restart-letter '*')
[[ -n $(line_of 'kr5100: engine mode 8') ]] || fail "'*' did not take the engine to service mode B"
[[ -z $(line_of 'kr5100: engine mode 2') ]] || fail "'*' showed the start-up screen"
echo ok
