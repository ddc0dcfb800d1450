#!/usr/bin/env bash
# The channel context in the simulator: the power-up selection's session
# loads channel 0 (network 0, type 1, mode 0) once the channel runs, in the
# running state and at a default start; a power-down in the running state
# runs the shutdown's network change and switches the radio off.
set -euo pipefail
sim=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

for start in "--cp-start 1837" ""; do
  # shellcheck disable=SC2086
  out=$("$sim" --virtual --run-for 3 --state "$state" "${ports[@]}" $start)
  ctx=$(line_of 'kr5100: channel context: channel 0 network 0 type 1 mode 0')
  run=$(line_of 'kr5100: channel 0 running')
  [ -n "$ctx" ] || fail "no channel context line (${start:-default start})"
  [ -n "$run" ] || fail "channel 0 did not run (${start:-default start})"
  [ "$run" -lt "$ctx" ] || fail "the channel context came before the channel ran (${start:-default start})"
  [ "$(grep -c '^kr5100: channel context:' <<<"$out")" -eq 1 ] || fail "more than one channel context line"
done

out=$("$sim" --virtual --run-for 12 --state "$state" "${ports[@]}" --cp-start 1837 --power-down-after 2)
[ "$(tail -n1 <<<"$out")" = 'kr5100: power off' ] || fail "the power-down in the running state did not end in power off"
echo ok
