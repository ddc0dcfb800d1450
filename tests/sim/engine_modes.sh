#!/usr/bin/env bash
# The MMI engine's first modes in the simulator, each start on a fresh state
# directory. A default start reports the head (start-up screen, mode 2)
# before the PERS-mode report takes the engine to the start of operation
# (mode 4). A restart letter makes the PERS task choose a service mode and
# its PERS-mode report of kind 1, 2 or 3 takes the engine there without the
# start-up screen; the key-fill start ('$') registers no head and still runs
# to its end.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

out=$("$sim" --virtual --run-for 6 --state "$work/default" "${ports[@]}")
start=$(line_of 'kr5100: ui start kind 0 detail 0')
two=$(line_of 'kr5100: engine mode 2')
four=$(line_of 'kr5100: engine mode 4')
[[ -n $start ]] || fail "no UI start"
[[ -n $two && -n $four ]] || fail "the engine did not go through modes 2 and 4"
((two < four)) || fail "mode 4 came before the start-up screen"
[[ $(count 'kr5100: engine mode 2') == 1 && $(count 'kr5100: engine mode 4') == 1 ]] || fail "a mode was entered twice"

# letter  PERS mode  report kind  engine mode
#   *        4            1            8
#   $        5            2            9
#   %        3            3            7
#   !        4            1            8
while read -r letter mode; do
  out=$("$sim" --virtual --run-for 6 --state "$work/letter$mode$RANDOM" "${ports[@]}" --restart-letter "$letter")
  [[ -n $(line_of "kr5100: engine mode $mode") ]] || fail "'$letter' did not take the engine to mode $mode"
  [[ -z $(line_of 'kr5100: engine mode 2') ]] || fail "'$letter' showed the start-up screen"
  [[ -z $(line_of 'kr5100: engine mode 4') ]] || fail "'$letter' started operation"
  [[ -n $(line_of 'kr5100: stopped at 6.000 s radio time') ]] || fail "'$letter' did not run to its end"
done <<'EOF'
* 8
$ 9
% 7
! 8
EOF
echo ok
