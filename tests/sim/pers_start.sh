#!/usr/bin/env bash
# The PERS start-up in the simulator: a default start decides on the factory
# codeplug (radio with location reporting, the GPS receiver on port 2, the CP
# task in its alternate state); restart letter '*' enters service mode with
# the programming protocol on port 0, which the programming client reaches;
# '!' enters service mode without it; --cp-start 1837 skips the decision.
set -euo pipefail
sim=$1
prog=$2
state=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$state"' EXIT
source "$(dirname "$0")/sim_kit.sh"

has() { grep -q "^$1\$" <<<"$out"; }

out=$("$sim" --virtual --run-for 3 --state "$state" "${ports[@]}")
has 'kr5100: PERS mode 2 reason 7' || fail "the default start did not enter mode 2"
has 'kr5100: port 2 owner 5' || fail "the GPS receiver did not get port 2"
has 'kr5100: CP state 3' || fail "the CP task is not in its alternate state"

# Service mode on the host clock, long enough for the client.
log=$state/service.log
"$sim" --run-for 15 --state "$state" "${ports[@]}" --restart-letter '*' >"$log" &
pid=$!
for _ in $(seq 600); do grep -q '^kr5100: boot 1: tasks released$' "$log" && break; sleep 0.1; done
out=$(cat "$log")
has 'kr5100: PERS mode 4 reason 12' || fail "'*' did not enter service mode with reason 12"
grep -Eq '^kr5100: port 0 (tcp \S+ )?owner 1$' <<<"$out" || fail "the programming protocol did not get port 0"
info=$(timeout 10 "$prog" --port "127.0.0.1:$base" info 2>&1) || { out="$out
$info"; fail "the programming client got no answer in service mode"; }
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=

"$sim" --run-for 15 --state "$state" "${ports[@]}" --restart-letter '!' >"$log" &
pid=$!
for _ in $(seq 600); do grep -q '^kr5100: boot 1: tasks released$' "$log" && break; sleep 0.1; done
out=$(cat "$log")
has 'kr5100: PERS mode 4 reason 11' || fail "'!' did not enter service mode with reason 11"
if timeout 5 "$prog" --port "127.0.0.1:$base" info >/dev/null 2>&1; then
  fail "the programming client was answered after '!'"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=

out=$("$sim" --virtual --run-for 3 --state "$state" "${ports[@]}" --cp-start 1837)
has 'kr5100: PERS mode 1 (start-up skipped)' || fail "the seam's line is missing"
has 'kr5100: CP state 2' || fail "--cp-start 1837 did not start the running state"
has 'kr5100: channel 0 running' || fail "channel 0 did not run"
echo ok
