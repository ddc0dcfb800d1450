#!/usr/bin/env bash
# The power-up selection in the simulator, each start on a fresh state
# directory: a default start selects the codeplug's default, channel 0;
# --p25-site makes the stored power-up entry (source 1) the factory
# codeplug's P25 trunked entry, so channel 0 is not selected; that entry is
# saved, and the next start on the same directory restores it first, with or
# without the option.
set -euo pipefail
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sim_kit.sh"

ran_zero() { grep -q -x 'kr5100: channel 0 running' <<<"$out"; }

out=$("$sim" --virtual --run-for 3 --state "$work/default" "${ports[@]}")
ran_zero || fail "a default start did not select channel 0"

out=$("$sim" --virtual --run-for 3 --state "$work/site" "${ports[@]}" --p25-site)
grep -q -x 'kr5100: PERS mode 2 reason 7' <<<"$out" || fail "the radio did not start"
if ran_zero; then fail "--p25-site still selected channel 0"; fi

out=$("$sim" --virtual --run-for 3 --state "$work/site" "${ports[@]}")
if ran_zero; then fail "the saved trunked entry was not restored first"; fi
echo ok
